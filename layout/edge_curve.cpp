/*
 * Computes the shared geometry of a drawn edge: where its spline lies, its Bezier form, its stroke
 * width, and the control points taken from the positions of the neighbouring nodes.
 */
#include "layout/edge_curve.h"

#include <cmath>

namespace flowmap {

namespace {

constexpr float kDefaultMaxWidth = 1.5f;

// Unit vector along v; the zero vector stays zero.
Vec2 unitOrZero(Vec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  if (length == 0.0f) return {};
  return {v.x / length, v.y / length};
}

}  // namespace

// At t = 0 only b1 is 1, and at t = 1 only b2 is 1 (b2 = (s - 2) + (3 - 2s) + s), so the curve
// runs from P1 to P2.
Vec2 evaluateSpline(float t, const std::array<Vec2, 4>& p) {
  const float s = splineScale;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float b0 = -s * t3 + 2.0f * s * t2 - s * t;
  const float b1 = (2.0f - s) * t3 + (s - 3.0f) * t2 + 1.0f;
  const float b2 = (s - 2.0f) * t3 + (3.0f - 2.0f * s) * t2 + s * t;
  const float b3 = s * t3 - s * t2;
  return {b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
          b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y};
}

BezierInner bezierInner(const std::array<Vec2, 4>& p) {
  // With s = 0.5 this is 1/6.
  const double third = static_cast<double>(splineScale) / 3.0;
  const auto d = [](float v) { return static_cast<double>(v); };
  return {d(p[1].x) + third * (d(p[2].x) - d(p[0].x)), d(p[1].y) + third * (d(p[2].y) - d(p[0].y)),
          d(p[2].x) - third * (d(p[3].x) - d(p[1].x)), d(p[2].y) - third * (d(p[3].y) - d(p[1].y))};
}

float flowWidth(float f, float total, float minWidth, float maxWidth) {
  // Avoids dividing by zero.
  if (total == 0.0f) return minWidth;
  // For f = 25, total = 100, min 0.5 and max 1.5, share is 0.25 and the width is 0.375 + 0.375 =
  // 0.75.
  const double share = static_cast<double>(f) / static_cast<double>(total);
  return static_cast<float>((1.0 - share) * static_cast<double>(minWidth) +
                            share * static_cast<double>(maxWidth));
}

// A widest stroke of 3 gives 0.01, and a negative width gives the same step as its magnitude.
float spiralStepBack(float maxWidth) {
  // 1.5 / 1.5 is exactly 1: the default widths keep exactly the old step.
  return kStepBack * (std::fabs(maxWidth) / kDefaultMaxWidth);
}

std::array<Vec2, 4> edgeControlPoints(const FlowNode& n, const FlowNode& c, float wn, float wc,
                                      float stepBack) {
  const Vec2 pn = n.position;
  const Vec2 pc = c.position;
  const Vec2 heaviest = n.largestChild()->position;
  // c is a child of n, so largestChild is not null here.
  const Vec2 c0 = n.hasParent ? n.parent->position + pc - heaviest : pn + 0.5f * (pn - heaviest);
  const Vec2 c3 = c.hasChildren() ? c.largestChild()->position : pc + 0.5f * (pc - pn);

  // When the lead-in point sits on the child, the edge's own chord gives the direction.
  Vec2 d = unitOrZero(pc - c0);
  // If pc also equals pn, d stays zero, and then start is only pn.
  if (d == Vec2{}) d = unitOrZero(pc - pn);
  const Vec2 normal{-d.y, d.x};

  Vec2 start = pn;
  if (n.kind != NodeKind::Source) {
    // For wn = 4 and wc = 1, the offset is 1.5.
    const float offset = wn / 2.0f - wc / 2.0f;
    start = c.side == 0 ? pn + offset * normal : pn - offset * normal;
  }
  start = start - stepBack * d;
  return {c0, start, pc, c3};
}

}  // namespace flowmap
