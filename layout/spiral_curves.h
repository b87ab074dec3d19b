#pragma once

#include "tree/flow_node.h"
#include "tree/node_arena.h"

namespace flowmap {

// The straight pieces of a spiral tree never meet, but the curves drawn through them (see
// edge_curve.h) bend away a little, most where an edge leaves a split along the heavier
// branch. Where the curves of two edges meet (two that share no node anywhere; two that meet
// at a split farther from it than both widths and slack), both edges get a routing node (made
// in arena, without a box) halfway along, so their curves keep closer to the pieces; then the
// curves that changed are checked again, for at most rounds rounds, and no more once a round leaves
// as many edges meeting as before. No edge shorter than twice shortest is split. minWidth and
// maxWidth are the drawing's. Runs on threads threads (0: what the machine has) with the same result
// for any number. Returns the number of edges still meeting another after the last round.
std::size_t separateCurves(FlowNode* root, NodeArena& arena, float minWidth, float maxWidth,
                           double slack, double shortest, int rounds, int threads);

}  // namespace flowmap
