#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "layout/segment_math.h"

namespace flowmap::testing {

// The distance between segments ab and cd as the layout's passes work it out from the same
// points: 0 where they meet, else the least distance from an end of one to the other.
inline double segmentDistance(spiral::Point a, spiral::Point b, spiral::Point c, spiral::Point d) {
  using spiral::Point;
  if (spiral::segmentsMeet(a, b, c, d)) return 0.0;
  double t = 0.0;
  double least = std::numeric_limits<double>::infinity();
  for (const auto& [p, s0, s1] : {std::array<Point, 3>{a, c, d}, std::array<Point, 3>{b, c, d},
                                  std::array<Point, 3>{c, a, b}, std::array<Point, 3>{d, a, b}}) {
    const Point e = spiral::nearestOffset(p, s0, s1, t);
    least = std::min(least, e.x * e.x + e.y * e.y);
  }
  return std::sqrt(least);
}

}  // namespace flowmap::testing
