// Picking what lies under the mouse, and the facts a tooltip gives about it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scene/open_map.h"
#include "scene/pick.h"
#include "scene/scene_builder.h"
#include "scene/stroke_geometry.h"
#include "tree/node_arena.h"

namespace flowmap {
namespace {

// The worked example: S (0, 0) with C (4, 1) holding A (8, 3) and B (7, -2), and D (-3, 2).
class PickTest : public testing::Test {
 protected:
  void SetUp() override {
    FlowNode* s = node("S", NodeKind::Source, {0, 0}, 10, 0);
    FlowNode* c = node("", NodeKind::Cluster, {4, 1}, 8, 0);
    s->addChild(c);
    s->addChild(node("D", NodeKind::Destination, {-3, 2}, 2, 0));
    c->addChild(node("A", NodeKind::Destination, {8, 3}, 5, 0));
    c->addChild(node("B", NodeKind::Destination, {7, -2}, 3, 1));
    root = s;
    scene = buildScene(s, SceneOptions{});
    index = PickIndex(scene, root);
  }

  FlowNode* node(const char* name, NodeKind kind, Vec2 p, float flow, int side) {
    FlowNode* n = arena.makeNode(name, flow, p, arena.makeBox(BoundingBox(p, 1, 1)), kind);
    n->side = side;
    return n;
  }

  NodeArena arena;
  const FlowNode* root = nullptr;
  Scene scene;
  PickIndex index;
  // 20 pixels per unit both ways: (x, y) is at picture pixel ((x + 5) * 20, (5 - y) * 20).
  PixelMap map{ViewBox{-5, 11, 5, -5}, 320, 200};
};

struct PickCase {
  const char* name;
  Vec2 at;  // data coordinates
  Pick::Kind kind;
  const char* facts;
};

TEST_F(PickTest, PlacesStrokesAndEmptySpace) {
  const PickCase cases[] = {
      {"on A", {8, 3}, Pick::Kind::Place, "A\nFlow: 5 (50.0% of the total)"},
      {"four pixels from A", {8.2f, 3}, Pick::Kind::Place, "A\nFlow: 5 (50.0% of the total)"},
      // Every stroke starts at the source, yet the place wins.
      {"on the source", {0, 0}, Pick::Kind::Place, "S\nFlow: 10 (100.0% of the total)"},
      {"on the trunk to C",
       {2, 0.5f},
       Pick::Kind::Stroke,
       "Flow: 8 (80.0% of the total)\n2 destinations under this edge"},
      // A stroke that leads to one destination names it.
      {"on the edge to D", {-1.5f, 1}, Pick::Kind::Stroke, "To D\nFlow: 2 (20.0% of the total)"},
      {"empty space", {-4, -4}, Pick::Kind::Nothing, ""},
      {"near no place", {9.5f, 3}, Pick::Kind::Nothing, ""},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Pick pick = index.pick(scene, map, map.pictureX(c.at.x), map.pictureY(c.at.y));
    EXPECT_EQ(pick.kind, c.kind);
    EXPECT_EQ(index.describe(scene, pick), c.facts);
  }
  // The trunk's stroke leads to C, with A and B below it.
  ASSERT_EQ(scene.strokes.size(), 4u);
  EXPECT_EQ(index.destinationsUnder(0), 2u);
  EXPECT_EQ(index.destinationsUnder(1), 1u);
}

TEST_F(PickTest, AStrokeThatLeadsToOneDestinationThroughRoutingPointsNamesIt) {
  // S -> R (a routing point) -> E, and S -> F: both strokes on the way to E name it.
  FlowNode* s = node("S", NodeKind::Source, {0, 0}, 4, 0);
  FlowNode* r = node("", NodeKind::EdgeRoute, {2, 2}, 3, 0);
  s->addChild(r);
  s->addChild(node("F", NodeKind::Destination, {-2, -1}, 1, 0));
  r->addChild(node("Caf\xe9", NodeKind::Destination, {4, 2}, 3, 0));
  const Scene routed = buildScene(s, SceneOptions{});
  const PickIndex routedIndex(routed, s);
  ASSERT_EQ(routed.strokes.size(), 3u);
  ASSERT_EQ(routed.strokes[0].child, r);
  // A Latin-1 byte is its character.
  EXPECT_EQ(routedIndex.describe(routed, {Pick::Kind::Stroke, 0}),
            "To Caf\xc3\xa9\nFlow: 3 (75.0% of the total)");
  EXPECT_EQ(routedIndex.describe(routed, {Pick::Kind::Stroke, 1}),
            "To Caf\xc3\xa9\nFlow: 3 (75.0% of the total)");
  EXPECT_EQ(routedIndex.describe(routed, {Pick::Kind::Stroke, 2}),
            "To F\nFlow: 1 (25.0% of the total)");
}

TEST_F(PickTest, StrokesThinnerThanAPixelArePickedWithinAFewPixels) {
  SceneOptions hairlines;
  hairlines.minSplineWidth = hairlines.maxSplineWidth = 0.01f;  // a fifth of a pixel
  const Scene thin = buildScene(root, hairlines);
  const PickIndex thinIndex(thin, root);
  // Off the middle of the edge to D, along its normal.
  std::array<StrokePair, strokeSections> pairs;
  ASSERT_TRUE(tessellateStroke(thin.strokes[3], pairs));
  const Vec2 centre = 0.5f * (pairs[20].left + pairs[20].right);
  const Vec2 normal = 100.0f * (pairs[20].left - pairs[20].right);  // unit length
  for (const auto& [pixels, kind] :
       {std::pair{0.0f, Pick::Kind::Stroke}, std::pair{2.5f, Pick::Kind::Stroke},
        std::pair{4.0f, Pick::Kind::Nothing}}) {
    SCOPED_TRACE(pixels);
    const Vec2 at = centre + (pixels / 20.0f) * normal;
    const Pick pick = thinIndex.pick(thin, map, map.pictureX(at.x), map.pictureY(at.y));
    EXPECT_EQ(pick.kind, kind);
    if (kind == Pick::Kind::Stroke) {
      EXPECT_EQ(pick.index, 3u);
    }
  }
}

TEST(PickIndexTest, FindsWhatAScanOfEveryPlaceAndStrokeFinds) {
  const OpenedMap opened =
      openMap(std::string(FLOWMAP_BENCH_DATA_DIR) + "/ca_county_migration.flm", {});
  ASSERT_FALSE(opened.error);
  const Scene& scene = opened.scene;
  const PickIndex index(scene, opened.map->root);
  // Zoomed in on the busy middle of the map, so places and strokes crowd.
  ViewState view;
  view.viewWidth = 800;
  view.viewHeight = 600;
  view.zoom = 0.2f;
  view.centerX = -95;
  view.centerY = 38;
  const PixelMap map(
      computeViewBox(view, true, opened.map->data.minCorner(), opened.map->data.maxCorner()), 800,
      600);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> across(0, 800), down(0, 600);
  int places = 0, strokes = 0;
  for (int i = 0; i < 250; ++i) {
    const double px = across(rng), py = down(rng);
    // The scan: the nearest place within the radius, else the last stroke drawn that covers.
    double nearest = PickIndex::kPlaceRadius * PickIndex::kPlaceRadius;
    bool placeFound = false;
    for (const Label& label : scene.labels) {
      const double dx = map.pictureX(label.node->position.x) - px;
      const double dy = map.pictureY(label.node->position.y) - py;
      if (dx * dx + dy * dy <= nearest) nearest = dx * dx + dy * dy, placeFound = true;
    }
    int topStroke = -1;
    for (std::size_t k = 0; k < scene.strokes.size() && !placeFound; ++k) {
      if (strokeCovers(scene.strokes[k], map, px, py, PickIndex::kStrokeSlack)) {
        topStroke = static_cast<int>(k);
      }
    }
    const Pick pick = index.pick(scene, map, px, py);
    SCOPED_TRACE(testing::Message() << "at " << px << ", " << py);
    if (placeFound) {
      ASSERT_EQ(pick.kind, Pick::Kind::Place);
      const Vec2 p = scene.labels[pick.index].node->position;
      const double dx = map.pictureX(p.x) - px, dy = map.pictureY(p.y) - py;
      EXPECT_DOUBLE_EQ(dx * dx + dy * dy, nearest);
      ++places;
    } else if (topStroke >= 0) {
      ASSERT_EQ(pick.kind, Pick::Kind::Stroke);
      EXPECT_EQ(pick.index, static_cast<std::uint32_t>(topStroke));
      ++strokes;
    } else {
      EXPECT_EQ(pick.kind, Pick::Kind::Nothing);
    }
  }
  // The sample saw all three answers.
  EXPECT_GT(places, 5);
  EXPECT_GT(strokes, 5);
}

}  // namespace
}  // namespace flowmap
