#pragma once

#include <array>
#include <cstddef>

#include "tree/flow_node.h"
#include "tree/vec2.h"

namespace flowmap {

// How every back end draws an edge of the tree: a cardinal spline through four control
// points, with a width from the flow. Here, below the scene, so that a layout can check the
// curves its tree will be drawn with.

// The spline's tension; with it splineScale = (1 - tension) / 2 = 0.5 makes a Catmull-Rom curve.
inline constexpr float splineTension = 0.0f;
inline constexpr float splineScale = (1.0f - splineTension) / 2.0f;
inline constexpr int strokeSegments = 40;
inline constexpr std::size_t strokeSections = strokeSegments + 1;

// The point of the cardinal spline through P at t (P1 at t = 0, P2 at t = 1).
Vec2 evaluateSpline(float t, const std::array<Vec2, 4>& p);

// The same piece from P1 to P2 as a cubic Bezier curve, which a piece of a cardinal spline is
// exactly: its inner control points P1 + s/3 (P2 - P0) and P2 - s/3 (P3 - P1), in double
// precision.
struct BezierInner {
  double x1, y1, x2, y2;
};
BezierInner bezierInner(const std::array<Vec2, 4>& p);

// Stroke width of a node with flow f when the whole tree carries total: a linear blend from
// minWidth (no flow) to maxWidth (all of it), in double precision. A total of 0 gives minWidth
// for every node.
float flowWidth(float f, float total, float minWidth, float maxWidth);

// How far a stroke starts back along its edge, inside the stroke that feeds it, in map units.
inline constexpr float kStepBack = 0.005f;
// The same for the strokes of a spiral tree: 0.005 with the default widest stroke of 1.5, and
// in that proportion to the widest stroke drawn, so a map drawn at another scale with widths to
// match is the same picture (pieces of a city in degrees are far shorter than 0.005).
float spiralStepBack(float maxWidth);

// The control points [C0, S, Pc, C3] of the edge from n to its child c, whose strokes are wn
// and wc wide: C0 behind n along the line from n's parent to its heaviest child, C3 at c's
// heaviest child or beyond c, and S moved to c's side of the stroke that feeds it and stepBack
// back into it.
std::array<Vec2, 4> edgeControlPoints(const FlowNode& n, const FlowNode& c, float wn, float wc,
                                      float stepBack);

}  // namespace flowmap
