#pragma once

#include "data/data_set.h"
#include "tree/flow_node.h"

namespace flowmap {

// Runs the layout passes, in their fixed order, on a data set that a load has just filled:
// cluster tree, flow sums, branch points, edge routing when the file asks for it, branch
// sides. Returns the root of the finished tree (the source). Call it once per load.
FlowNode* layoutDataSet(DataSet& dataSet);

}  // namespace flowmap
