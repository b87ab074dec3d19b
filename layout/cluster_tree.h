#pragma once

#include <utility>
#include <vector>

#include "data/progress.h"
#include "tree/flow_node.h"
#include "tree/node_arena.h"

namespace flowmap {

// Merges the two nearest nodes of the working list again and again into clusters and hangs
// the result under root. Clusters whose box would hold the root's position only mark their
// members as covered. New nodes and boxes are made in arena. working is edited in place.
// Every node of working must be without children, with its position and box within 1e18
// in magnitude, where distances and their squares stay finite in single precision: what
// the reader makes of a file. Debug builds check it. progress hears of the clustering stage;
// when it answers stop, the tree is left half built and false is returned.
bool buildClusterTree(NodeArena& arena, FlowNode* root, std::vector<FlowNode*>& working,
                      const ProgressCallback& progress = {});

}  // namespace flowmap
