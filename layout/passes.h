#pragma once

#include "tree/flow_node.h"
#include "tree/node_arena.h"

namespace flowmap {

// Moves each inner node, top-down, halfway from its parent to where the line towards its
// heaviest child enters that child's box.
void placeBranchPoints(FlowNode* node);

// Bends each edge that crosses a sibling's box around one corner of that box, by inserting
// a routing node (made in arena) between the node and the child.
void routeEdges(NodeArena& arena, FlowNode* node);

// Marks which child of each two-way split leaves on the left (0) and on the right (1).
void assignBranchSides(FlowNode* node);

}  // namespace flowmap
