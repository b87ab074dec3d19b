#pragma once

#include <array>
#include <vector>

#include "tree/vec2.h"

namespace flowmap {

// A background map in the plane the flow map is drawn in: land as filled polygons and
// borders as lines. Plain vectors, so every back end can draw it without the library that
// read it. Drawn under everything else.
struct BasemapLayer {
  // One polygon: its outer ring first, then its holes. Rings are not closed (the last point
  // is not a copy of the first); filled with the even-odd rule.
  using Ring = std::vector<Vec2>;
  using Polygon = std::vector<Ring>;

  std::vector<Polygon> land;
  std::vector<std::vector<Vec2>> borders;

  bool empty() const { return land.empty() && borders.empty(); }
};

// Land a light grey; borders a mid grey, drawn one pixel wide whatever the zoom.
inline constexpr std::array<float, 3> basemapLandColor{0.878f, 0.878f, 0.878f};
inline constexpr std::array<float, 3> basemapBorderColor{0.6f, 0.6f, 0.6f};

}  // namespace flowmap
