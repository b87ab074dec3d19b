#pragma once

#include "data/data_set.h"
#include "data/progress.h"
#include "layout/layout_choice.h"
#include "tree/flow_node.h"

namespace flowmap {

struct SpiralOptions {
  // Every path keeps within about this angle of the direction of the source.
  float angleDegrees = kDefaultSpiralAngle;
  // The stroke widths of no flow and of the whole flow, as the drawing uses them: paths keep
  // places clear of their strokes.
  float minWidth = 0.02f;
  float maxWidth = 1.5f;
  // Threads for the smoothing and the check of the curves; 0 for what the machine has. The
  // tree is the same for any number.
  int threads = 0;
};

// Lays out a data set that a load has just filled as a spiral tree: every edge follows a
// logarithmic spiral around the source, or a gentler curve, so that no two edges cross and no
// edge runs over a place it does not lead to; then the paths are smoothed. Each edge becomes a
// chain of routing nodes (kind EdgeRoute) that the drawing turns into one stroke piece each;
// points where two paths meet are clusters. The file's edge-routing switch has no effect here.
// Returns the root (the source), or null when progress answered stop (the data set then holds
// a half-built tree and is only fit to be released). The same data and options give the same
// tree, bit for bit. Call it once per load.
FlowNode* layoutSpiral(DataSet& dataSet, const SpiralOptions& options,
                       const ProgressCallback& progress = {});

}  // namespace flowmap
