#pragma once

#include <array>
#include <cstddef>

#include "layout/edge_curve.h"
#include "scene/scene.h"
#include "tree/vec2.h"

namespace flowmap {

// The stroke colour, opaque red.
inline constexpr std::array<float, 3> strokeColor{0.9f, 0.1f, 0.1f};

// The colour stroke i of the scene is drawn in.
inline const std::array<float, 3>& strokeColorOf(const Scene& scene, std::size_t i) {
  return scene.strokeColors.empty() ? strokeColor : scene.strokeColors[i];
}

// The same curve from P1 to P2 as a cubic Bezier curve, its four control points: P1, the inner
// points of bezierInner rounded to floats, P2.
std::array<Vec2, 4> bezierPoints(const std::array<Vec2, 4>& p);

// One cross-section of a stroke: its left vertex (first) and right vertex (second).
struct StrokePair {
  Vec2 left;
  Vec2 right;
};

// emitStrokePair's vertices for the point (x, y), the unit normal (nx, ny) and the width.
StrokePair strokePair(float x, float y, float nx, float ny, float width);

// The centre line of a stroke at every step-th cross-section, the first and the last always
// (step divides strokeSegments); returns how many points it wrote.
std::size_t strokeCentreLine(const Stroke& stroke, std::array<Vec2, strokeSections>& points,
                             int step = 1);

// The 41 cross-sections of a stroke, perpendicular to the curve. A cross-section whose
// direction has zero length takes the normal of the nearest earlier one that had a direction,
// or of the first later one at the start. Returns false (and leaves the pairs unspecified) when
// no cross-section has a direction: such a stroke is not drawn.
bool tessellateStroke(const Stroke& stroke, std::array<StrokePair, strokeSections>& pairs);

}  // namespace flowmap
