#pragma once

#include "data/data_set.h"
#include "data/progress.h"
#include "tree/flow_node.h"

namespace flowmap {

// Runs the layout passes, in their fixed order, on a data set that a load has just filled:
// cluster tree, flow sums, branch points, edge routing when the file asks for it, branch
// sides. Returns the root of the finished tree (the source). Call it once per load.
FlowNode* layoutDataSet(DataSet& dataSet);

// The same, telling progress of the clustering and routing stages (routing: flow sums, branch
// points, edge routing and sides). Returns null when progress answered stop; the data set
// then holds a half-built tree and is only fit to be released.
FlowNode* layoutDataSet(DataSet& dataSet, const ProgressCallback& progress);

}  // namespace flowmap
