#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tree/bounding_box.h"
#include "tree/flow_node.h"

namespace flowmap {
namespace {

const BoundingBox kUnit({0.0f, 0.0f}, 1.0f, 1.0f);

struct SegmentCase {
  Vec2 start, end;
  bool hit;
  Vec2 point;  // checked only when hit
};

TEST(BoundingBoxTest, IntersectSegmentFollowsFaceOrderAndStrictBoundaries) {
  const SegmentCase cases[] = {
      {{0.25f, 0.25f}, {5, 5}, true, {0.25f, 0.25f}},  // start inside: the start itself
      {{5, 0.5f}, {0.5f, 0.5f}, true, {1, 0.5f}},      // entry point
      {{-2, 0}, {2, 0}, true, {-1, 0}},
      {{2, 0}, {-2, 0}, true, {-1, 0}},            // same crossing both ways: face order
      {{2, 0.5f}, {-0.5f, -2}, true, {0.5f, -1}},  // exit on low y beats entry on high x
      {{3, 0}, {1, 0}, false, {}},                 // ends exactly on the edge
      {{-3, 1}, {3, 1}, false, {}},                // runs along an edge
      {{0, 2}, {2, 0}, false, {}},                 // touches only a corner
      {{3, 3}, {3, 3}, false, {}},
      {{0.5f, 0.5f}, {0.5f, 0.5f}, true, {0.5f, 0.5f}},
      {{-5, 5}, {5, 5.5f}, false, {}},  // both beyond the same edge line
  };
  for (const auto& c : cases) {
    Vec2 point;
    EXPECT_EQ(kUnit.intersectSegment(c.start, c.end, point), c.hit)
        << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y;
    if (c.hit) {
      EXPECT_FLOAT_EQ(point.x, c.point.x);
      EXPECT_FLOAT_EQ(point.y, c.point.y);
    }
  }
}

TEST(BoundingBoxTest, FailedIntersectionLeavesLastPlaneCrossingOrTheCallersPoint) {
  Vec2 point{0, 0};
  // Crosses the low-y line at x = 4 and the high-y line at x = 2, both outside their faces.
  EXPECT_FALSE(kUnit.intersectSegment({5, -2}, {1, 2}, point));
  EXPECT_FLOAT_EQ(point.x, 2.0f);
  EXPECT_FLOAT_EQ(point.y, 1.0f);
  point = {0, 0};
  EXPECT_FALSE(kUnit.intersectSegment({5, 5}, {6, 6}, point));  // rejected before any crossing
  EXPECT_EQ(point, (Vec2{0, 0}));
}

TEST(BoundingBoxTest, ContainmentIsStrict) {
  FlowNode onEdge("a", 0, {1, 0}, &kUnit, NodeKind::Destination);
  FlowNode inside("b", 0, {0.5f, 0}, &kUnit, NodeKind::Destination);
  EXPECT_FALSE(kUnit.containsNode(onEdge));
  EXPECT_TRUE(kUnit.containsNode(inside));
}

TEST(BoundingBoxTest, UnionCentresBetweenOuterEdgesWhateverTheOrder) {
  const BoundingBox a({0, 0}, 0.6f, 0.6f);
  const BoundingBox b({10, 0}, 0.6f, 0.6f);
  FlowNode na("a", 0, {0, 0}, &a, NodeKind::Destination);
  FlowNode nb("b", 0, {10, 0}, &b, NodeKind::Destination);
  for (const BoundingBox& u : {BoundingBox::unionOf(na, nb), BoundingBox::unionOf(nb, na)}) {
    const float low = 0.0f - 0.6f;
    const float high = 10.0f + 0.6f;
    const float center = (low + high) * 0.5f;
    EXPECT_EQ(u.centerX(), center);
    EXPECT_EQ(u.halfWidth(), high - center);
    EXPECT_FLOAT_EQ(u.centerX(), 5.0f);
    EXPECT_FLOAT_EQ(u.halfWidth(), 5.6f);
    EXPECT_FLOAT_EQ(u.halfHeight(), 0.6f);
  }
}

TEST(Vec2Test, NearlyEqualIsRelativeToTheShorterVector) {
  struct {
    Vec2 a, b;
    bool expected;
  } cases[] = {
      {{1, 0}, {1.000001f, 0}, true},   {{100, 0}, {100.0005f, 0}, true},
      {{100, 0}, {100.002f, 0}, false}, {{0, 0}, {0, 0}, true},
      {{0, 0}, {1e-20f, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.nearlyEqual(c.b, 1e-5f), c.expected) << c.b.x;
}

TEST(GeometryHelpersTest, PlaneFaceAndLineParameter) {
  Vec3 point{7, 7, 7};
  EXPECT_TRUE(crossPlane(1, -1, {0, 0, 0}, {2, 0, 0}, point));
  EXPECT_EQ(point.x, 1.0f);
  point = {7, 7, 7};
  EXPECT_FALSE(crossPlane(0, -1, {0, 0, 0}, {2, 0, 0}, point));
  EXPECT_EQ(point.x, 7.0f);  // untouched without a crossing

  EXPECT_FALSE(insideFace({0, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 0));
  EXPECT_FALSE(insideFace({0, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 4));
  EXPECT_TRUE(insideFace({0, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 3));

  EXPECT_EQ(lineParameter({0, 0}, {2, 0}, {1, 0}, {1, 5}), 0.5f);
  EXPECT_EQ(lineParameter({0, 0}, {2, 0}, {0, 1}, {1, 5}), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(lineParameter({0, 0}, {2, 0}, {0, 1}, {1, 0})));
}

TEST(BoundingBoxTest, DetourCornerPicksTheCornerOfTheCrossedSides) {
  const BoundingBox box({0, 5}, 2, 1);  // x -2..2, y 4..6
  struct {
    Vec2 s, e, corner;
  } cases[] = {
      {{0, 10}, {1, 0}, {2, 6}},        {{3, 8}, {-3, 2}, {2, 4}},
      {{-1, 10}, {-1, 0}, {-2, 4}},     {{1, 10}, {1, 0}, {2, 4}},
      {{0, 10}, {0, 0}, {2, 4}},        {{-4, 5.5f}, {1, 3}, {-2, 4}},
      {{-5, 4.5f}, {5, 5}, {2, 4}},     {{-5, 5.5f}, {5, 5.2f}, {2, 6}},
      {{-5, 5.5f}, {5, 5.5f}, {-2, 6}}, {{-5, 4.5f}, {5, 4.5f}, {2, 4}},
      {{5, 5.5f}, {-5, 5.5f}, {2, 6}},  // level, running towards low x on the high-y half
      {{3, 7}, {3, 7}, {0, 0}},         // degenerate: the same side at both ends
  };
  for (const auto& c : cases) {
    EXPECT_EQ(box.detourCorner(c.s, c.e), c.corner)
        << c.s.x << "," << c.s.y << " -> " << c.e.x << "," << c.e.y;
  }
}

TEST(BoundingBoxTest, FirstSideHitPrefersEarlierSideOnTiesAndDefaultsToMaxY) {
  const BoundingBox box({0, 0}, 1, 1);
  Vec2 point;
  // Through the corner (-1, -1): min y and min x share t; min y is tried first.
  EXPECT_EQ(box.firstSideHit({-3, -3}, {0, 0}, point), BoxSide::MinY);
  EXPECT_EQ(box.firstSideHit({-3, 0.5f}, {0, 0.5f}, point), BoxSide::MinX);
  EXPECT_EQ(point, (Vec2{-1, 0.5f}));
  // A line that misses the box: max y, at the far point.
  EXPECT_EQ(box.firstSideHit({5, 5}, {6, 5}, point), BoxSide::MaxY);
  EXPECT_EQ(point, (Vec2{1e8f + 5.0f, 5.0f}));
}

}  // namespace
}  // namespace flowmap
