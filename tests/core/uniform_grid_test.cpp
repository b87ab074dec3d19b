#include "layout/uniform_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "layout/segment_math.h"
#include "tests/core/segment_distance.h"

namespace flowmap {
namespace {

using spiral::Point;

// The search along a segment must find every item within reach of it, each once, whatever
// the segment's slant and length, out past the grid's bounds too; and for items that are
// points, in the order the box search gives them, which sums over places rely on.
TEST(UniformGridTest, TheSearchAlongASegmentFindsEveryItemWithinReachOnce) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const bool points : {false, true}) {
    // Items: short and long pieces (or points), crowded in one corner as strokes crowd a source.
    std::vector<Point> from(3000), to(3000);
    for (std::size_t i = 0; i < from.size(); ++i) {
      const double spread = i % 3 == 0 ? 1.0 : 0.1;
      from[i] = {spread * unit(random), spread * unit(random)};
      const double length = points ? 0.0 : (i % 7 == 0 ? 0.4 : 0.02);
      to[i] = {from[i].x + length * (unit(random) - 0.5),
               from[i].y + length * (unit(random) - 0.5)};
    }
    UniformGrid grid;
    grid.build(from.size(), 0.01, 0.0, 0.0, 1.0, 1.0,
               [&](std::size_t i, double& x0, double& y0, double& x1, double& y1) {
                 x0 = std::min(from[i].x, to[i].x), x1 = std::max(from[i].x, to[i].x);
                 y0 = std::min(from[i].y, to[i].y), y1 = std::max(from[i].y, to[i].y);
                 return true;
               });
    const auto check = [&](Point a, Point b, double reach) {
      std::vector<int> times(from.size(), 0);
      std::vector<std::uint32_t> order;
      grid.forEachNearSegment(a.x, a.y, b.x, b.y, reach, [&](std::uint32_t item) {
        ++times[item];
        if (testing::segmentDistance(a, b, from[item], to[item]) <= reach) order.push_back(item);
      });
      for (std::size_t i = 0; i < from.size(); ++i) {
        ASSERT_LE(times[i], 1) << "item " << i << " twice";
        if (testing::segmentDistance(a, b, from[i], to[i]) <= reach) {
          ASSERT_EQ(times[i], 1) << "item " << i << " missed, " << a.x << "," << a.y << " to "
                                 << b.x << "," << b.y << " reach " << reach;
        }
      }
      // Stopping at the first item: the one the full search gives first.
      std::vector<std::uint32_t> all;
      grid.forEachNearSegment(a.x, a.y, b.x, b.y, reach,
                              [&](std::uint32_t item) { all.push_back(item); });
      std::vector<std::uint32_t> stopped;
      const bool stop =
          grid.forEachNearSegmentUntil(a.x, a.y, b.x, b.y, reach, [&](std::uint32_t item) {
            stopped.push_back(item);
            return true;
          });
      ASSERT_EQ(stop, !all.empty());
      if (stop) {
        ASSERT_EQ(stopped, std::vector<std::uint32_t>{all.front()});
      }
      if (!points) return;
      std::vector<std::uint32_t> boxOrder;
      grid.forEach(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach,
                   std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, [&](std::uint32_t item) {
                     if (testing::segmentDistance(a, b, from[item], to[item]) <= reach)
                       boxOrder.push_back(item);
                   });
      ASSERT_EQ(order, boxOrder);
    };
    // Slanting, level, upright, of no length, on a cell's edge, and beyond the bounds.
    const std::vector<std::array<double, 5>> cases = {
        {0.0, 0.0, 1.0, 1.0, 0.003},  {0.05, 0.0, 0.0, 0.09, 0.001},  {0.0, 0.05, 1.0, 0.05, 0.002},
        {0.03, -0.5, 0.03, 1.5, 0.0}, {0.04, 0.04, 0.04, 0.04, 0.02}, {0.02, 0.02, 0.07, 0.03, 0.0},
        {-0.3, 0.2, 1.4, 0.01, 0.01}, {1.2, 1.3, 2.0, 2.0, 0.5},      {0.0, 0.0, 0.1, 0.1, 2.0}};
    for (const auto& [ax, ay, bx, by, reach] : cases) check({ax, ay}, {bx, by}, reach);
    for (int k = 0; k < 300; ++k) {
      const Point a{1.2 * unit(random) - 0.1, 1.2 * unit(random) - 0.1};
      const double length = k % 2 == 0 ? 0.05 : 0.8;
      const Point b{a.x + length * (unit(random) - 0.5), a.y + length * (unit(random) - 0.5)};
      check(a, b, 0.02 * unit(random) * unit(random));
    }
  }
}

}  // namespace
}  // namespace flowmap
