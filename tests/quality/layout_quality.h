#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "scene/scene.h"
#include "tree/flow_node.h"

namespace flowmap::quality {

// Where the measures are taken: a picture of this size that just holds the places, with this
// margin, at one scale across and down.
inline constexpr double kPictureWidth = 1280.0;
inline constexpr double kPictureHeight = 960.0;
inline constexpr double kMargin = 12.0;
// Pixels beyond the width that still count as touching.
inline constexpr double kSlack = 2.0;

struct Measures {
  // Pairs of stroke pieces whose centre lines cross, except where the crossing lies within
  // max(w1, w2) + 2 px of an end point of each piece (a join), and except two pieces chained
  // along one edge (through a node with a single child).
  std::size_t crossings = 0;
  // (piece, destination) pairs where the centre line passes within w / 2 + 2 px of the
  // destination, other than a destination the piece starts or ends at.
  std::size_t nearPlaces = 0;
};

// What was counted, for a closer look: strokes by their index in the scene.
struct Findings {
  std::vector<std::pair<std::size_t, std::size_t>> crossings;       // two strokes
  std::vector<std::pair<std::size_t, const FlowNode*>> nearPlaces;  // stroke, destination
};

// The measures of a laid-out scene. Every stroke must know the node it leads to (as openMap's
// scenes do); the places are the source and the destinations of the map. A centre line is the
// stroke's spline at its 41 cross-sections, as every back end draws it.
Measures measureScene(const Scene& scene, const FlowNode& source,
                      const std::vector<FlowNode*>& destinations, Findings* findings = nullptr);

}  // namespace flowmap::quality
