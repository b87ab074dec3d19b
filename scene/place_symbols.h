#pragma once

#include <array>
#include <vector>

#include "tree/flow_node.h"
#include "tree/vec2.h"

namespace flowmap {

struct LaidOutMap;

// The circle of the largest drawn destination, pixels in radius at any zoom; the others have
// areas in proportion to their flows.
inline constexpr float kLargestSymbolRadius = 12.0f;
// The circles' fill (red, green, blue, opacity), drawn over the strokes and under the labels
// with a white outline of kSymbolOutline pixels; a group's circle has a second, dark ring
// outside it.
inline constexpr std::array<float, 4> symbolFill{0.16f, 0.35f, 0.62f, 0.75f};
inline constexpr std::array<float, 3> groupRingColour{0.15f, 0.15f, 0.15f};
inline constexpr float kSymbolOutline = 1.0f;
// How far outside the circle the middle of a group's ring lies.
inline constexpr float kGroupRingGap = 2.0f;

// A circle at a drawn destination: its centre in the map's plane and its radius in pixels.
struct PlaceSymbol {
  Vec2 position;
  float radius = 0.0f;
  float flow = 0.0f;
  bool group = false;  // stands for more than one place
  const FlowNode* node = nullptr;
};

// The radius of a circle for flow when the largest flow drawn is largest: 0 for no flow above 0.
float symbolRadius(float flow, float largest);

// The circles of a laid-out map's destinations that have a flow above 0, the largest first, so
// that smaller ones are drawn over larger ones.
std::vector<PlaceSymbol> buildSymbols(const LaidOutMap& map);

// The largest flow among the symbols, 0 when there are none: the legend's circles follow it.
float largestSymbolFlow(const std::vector<PlaceSymbol>& symbols);

}  // namespace flowmap
