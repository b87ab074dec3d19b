#pragma once

#include "data/data_set.h"
#include "tree/flow_node.h"

namespace flowmap::reference {

// The layout passes written as plainly as they are described: recursive walks, every ordered
// pair examined for every merge, covered tests through descendant lists. Slow, and only for
// checking the real passes against.
FlowNode* layoutDataSet(DataSet& dataSet);

}  // namespace flowmap::reference
