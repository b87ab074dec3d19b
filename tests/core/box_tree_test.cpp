#include "layout/box_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace flowmap {
namespace {

struct Rect {
  double lowX, lowY, highX, highY;
};

// Whether the segment touches the closed rectangle, by separating axes: the two boxes'
// axes, then the segment's normal. Written apart from the tree's own clipping test.
bool touches(const Rect& r, double sx, double sy, double ex, double ey) {
  if (std::max(sx, ex) < r.lowX || std::min(sx, ex) > r.highX) return false;
  if (std::max(sy, ey) < r.lowY || std::min(sy, ey) > r.highY) return false;
  const double dx = ex - sx;
  const double dy = ey - sy;
  bool below = false;
  bool above = false;
  for (const double x : {r.lowX, r.highX}) {
    for (const double y : {r.lowY, r.highY}) {
      const double side = dx * (y - sy) - dy * (x - sx);
      below = below || side <= 0.0;
      above = above || side >= 0.0;
    }
  }
  return below && above;
}

double wide(float v) {
  return static_cast<double>(v);
}

float uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

TEST(BoxTreeTest, FindsExactlyTheBoxesASegmentTouches) {
  const struct {
    const char* name;
    int boxes;
    float spread;  // box centres lie within [-spread, spread]
  } cases[] = {
      {"none", 0, 10},   {"one", 1, 10},      {"one leaf", 4, 10}, {"just split", 5, 10},
      {"many", 400, 50}, {"crowded", 300, 2}, {"wide", 200, 1e6f},
  };
  std::mt19937 rng(20240611u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BoundingBox> boxes;
    for (int i = 0; i < c.boxes; ++i) {
      const Vec2 centre{uniform(rng, -c.spread, c.spread), uniform(rng, -c.spread, c.spread)};
      // Some boxes shrink to a point, as a node's box at a lone position does.
      const float half = i % 7 == 0 ? 0.0f : uniform(rng, 0.1f, 0.2f * c.spread);
      boxes.emplace_back(centre, half, uniform(rng, 0.5f, 1.5f) * half);
    }
    const double margin = 0.01 * wide(c.spread);
    BoxTree tree(boxes, margin);

    std::size_t hits = 0;
    std::vector<std::uint32_t> found;
    for (int s = 0; s < 300; ++s) {
      const float reach = 1.3f * c.spread;
      Vec2 start{uniform(rng, -reach, reach), uniform(rng, -reach, reach)};
      Vec2 end{uniform(rng, -reach, reach), uniform(rng, -reach, reach)};
      if (s % 10 == 1) end.x = start.x;  // vertical
      if (s % 10 == 2) end.y = start.y;  // horizontal
      if (s % 10 == 3) end = start;      // a point
      found.clear();
      tree.touching(start, end, found);
      std::sort(found.begin(), found.end());

      std::vector<std::uint32_t> expected;
      for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        const BoundingBox& b = boxes[i];
        const Rect widened{wide(b.lowX()) - margin, wide(b.lowY()) - margin,
                           wide(b.highX()) + margin, wide(b.highY()) + margin};
        if (touches(widened, wide(start.x), wide(start.y), wide(end.x), wide(end.y))) {
          expected.push_back(i);
        }
      }
      ASSERT_EQ(found, expected) << "segment " << s;
      hits += expected.size();
    }
    if (c.boxes > 1) {
      EXPECT_GT(hits, 0u) << "the segments should meet some boxes";
    }
  }
}

// A box that only its margin brings within reach is found; one beyond the margin is not.
TEST(BoxTreeTest, TheMarginWidensEveryBox) {
  std::vector<BoundingBox> boxes;
  for (int i = 0; i < 40; ++i) boxes.emplace_back(Vec2{static_cast<float>(i) * 10, 0}, 1, 1);
  BoxTree tree(boxes, 0.5);
  std::vector<std::uint32_t> found;
  tree.touching({-5, 1.25f}, {500, 1.25f}, found);  // 0.25 above every box
  EXPECT_EQ(found.size(), boxes.size());
  found.clear();
  tree.touching({-5, 1.75f}, {500, 1.75f}, found);  // 0.75 above
  EXPECT_TRUE(found.empty());
  found.clear();
  tree.touching({101.25f, -9}, {101.25f, 9}, found);  // beside box 10 only
  EXPECT_EQ(found, (std::vector<std::uint32_t>{10}));
}

}  // namespace
}  // namespace flowmap
