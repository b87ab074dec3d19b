/*
 * Turns a stroke's four spline points and width into geometry a backend draws. tessellateStroke
 * samples the spline at evenly spaced parameters and takes a normal at each sample from its
 * neighbours. It then offsets both sides by half the width through strokePair. strokeCentreLine
 * samples the same parameters without widths, and bezierPoints restates the P1–P2 segment as cubic
 * Bézier control points.
 */
#include "scene/stroke_geometry.h"

#include <cmath>

namespace flowmap {

std::array<Vec2, 4> bezierPoints(const std::array<Vec2, 4>& p) {
  const BezierInner inner = bezierInner(p);
  const auto f = [](double v) { return static_cast<float>(v); };
  return {p[1], Vec2{f(inner.x1), f(inner.y1)}, Vec2{f(inner.x2), f(inner.y2)}, p[2]};
}

StrokePair strokePair(float x, float y, float nx, float ny, float width) {
  const float h = width / 2.0f;
  // Left lies along the normal and right against it: point (0,0), normal (0,1) and width 2 give
  // left (0,1) and right (0,-1).
  return {{x + nx * h, y + ny * h}, {x - nx * h, y - ny * h}};
}

std::size_t strokeCentreLine(const Stroke& stroke, std::array<Vec2, strokeSections>& points,
                             int step) {
  std::size_t count = 0;
  // The loop runs to strokeSections, so it reaches parameter 1 itself; with step 8 it samples i =
  // 0, 8, …, 40 and returns 6.
  for (std::size_t i = 0; i < strokeSections; i += static_cast<std::size_t>(step)) {
    points[count++] =
        evaluateSpline(static_cast<float>(i) / static_cast<float>(strokeSegments), stroke.points);
  }
  return count;
}

bool tessellateStroke(const Stroke& stroke, std::array<StrokePair, strokeSections>& pairs) {
  const std::array<Vec2, 4>& p = stroke.points;
  std::array<Vec2, strokeSections> points;
  std::array<Vec2, strokeSections> normals;
  std::array<bool, strokeSections> hasNormal{};
  Vec2 previous = p[1];
  for (std::size_t i = 0; i < strokeSections; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(strokeSegments);
    points[i] = evaluateSpline(t, p);
    Vec2 direction;
    if (i == 0) {
      // At the ends, the chord between the control points on either side stands in for the
      // tangent; inside, the difference between the next sample and the previous one does.
      direction = p[2] - p[0];
    } else if (i == strokeSections - 1) {
      direction = p[3] - p[1];
    } else {
      const float next = static_cast<float>(i + 1) / static_cast<float>(strokeSegments);
      direction = evaluateSpline(next, p) - previous;
    }
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (length != 0.0f) {
      const Vec2 d{direction.x / length, direction.y / length};
      // The normal is the unit direction turned a quarter turn anticlockwise, so the left vertex
      // lies to the left of the direction of travel.
      normals[i] = {-d.y, d.x};
      hasNormal[i] = true;
    }
    previous = points[i];
  }

  // A cross-section without a direction borrows the normal of the nearest earlier one; those
  // at the start borrow from the first later one.
  std::size_t first = 0;
  while (first < strokeSections && !hasNormal[first]) ++first;
  if (first == strokeSections) return false;
  Vec2 normal = normals[first];
  // normal starts at the first defined normal, so the leading cross-sections without a direction
  // take it; after that the latest defined normal carries forward.
  for (std::size_t i = 0; i < strokeSections; ++i) {
    if (hasNormal[i]) normal = normals[i];
    pairs[i] = strokePair(points[i].x, points[i].y, normal.x, normal.y, stroke.width);
  }
  return true;
}

}  // namespace flowmap
