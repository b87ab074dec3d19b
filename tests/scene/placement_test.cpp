// Label placement: the spots a label tries, the order labels claim room in, and the targets on
// real maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/label_placement.h"
#include "scene/open_map.h"
#include "scene/pixel_map.h"
#include "tree/node_arena.h"

namespace flowmap {
namespace {

// 50 pixels wide, 12 above the baseline and 4 below, as a short name is.
constexpr LabelExtents kName{0, -4, 50, 12};

struct Case {
  const char* name;
  std::vector<std::array<int, 2>> anchors;  // in order of importance; the last one is judged
  bool shown;
  LabelSpot spot;
};

TEST(LabelPlacementTest, EachLabelTakesTheFirstFreeSpotInsideThePictureOrIsHidden) {
  // One data unit per pixel: an anchor (x, y) has its pen at picture pixel (x, 200 - y).
  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  const Case cases[] = {
      {"apart", {{10, 100}, {200, 100}}, true, LabelSpot::Own},
      {"boxes that only touch", {{10, 100}, {60, 100}}, true, LabelSpot::Own},
      {"own spot taken", {{200, 100}, {170, 100}}, true, LabelSpot::Left},
      {"own and left taken", {{200, 100}, {80, 100}, {170, 100}}, true, LabelSpot::Above},
      {"own, left and above taken",
       {{200, 100}, {80, 100}, {150, 120}, {170, 100}},
       true,
       LabelSpot::Below},
      {"no room",
       {{200, 100}, {80, 100}, {150, 120}, {150, 85}, {170, 100}},
       false,
       LabelSpot::Own},
      {"at the right edge", {{370, 100}}, true, LabelSpot::Left},
      {"at the top edge", {{100, 195}}, true, LabelSpot::Below},
      {"outside the picture", {{-100, 100}}, false, LabelSpot::Own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    std::vector<std::uint32_t> importance;
    for (const auto& [x, y] : c.anchors) {
      importance.push_back(static_cast<std::uint32_t>(scene.labels.size()));
      scene.labels.push_back({"name", x, y, 18});
    }
    const std::vector<LabelExtents> extents(scene.labels.size(), kName);
    const std::vector<PlacedLabel> placed = placeLabels(scene, extents, importance, map);
    ASSERT_EQ(placed.size(), scene.labels.size());
    for (std::size_t i = 0; i + 1 < placed.size(); ++i) {
      EXPECT_TRUE(placed[i].shown) << "blocker " << i;
      EXPECT_EQ(placed[i].spot, LabelSpot::Own) << "blocker " << i;
    }
    const PlacedLabel& judged = placed.back();
    EXPECT_EQ(judged.shown, c.shown);
    const auto [x, y] = c.anchors.back();
    if (!judged.shown) {
      // A hidden label reports its own spot.
      EXPECT_EQ(judged.box.x0, x);
      EXPECT_EQ(judged.box.y1, 200 - y + 4);
      continue;
    }
    EXPECT_EQ(judged.spot, c.spot);
    EXPECT_TRUE(inside(judged.box, 400, 200));
    for (std::size_t i = 0; i + 1 < placed.size(); ++i) {
      EXPECT_FALSE(overlaps(judged.box, placed[i].box)) << "with " << i;
    }
    // The box is the ink around the pen it reports.
    EXPECT_EQ(judged.box.x1 - judged.box.x0, 50);
    EXPECT_EQ(judged.box.x0, judged.penX);
    EXPECT_EQ(judged.box.y1, judged.penY + 4);
  }
}

TEST(LabelPlacementTest, LabelsWithoutInkNeverBlockOthers) {
  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  Scene scene;
  scene.labels.push_back({"", 50, 50, 18});
  scene.labels.push_back({"name", 50, 50, 18});
  const std::vector<LabelExtents> extents{LabelExtents{}, kName};
  const auto placed = placeLabels(scene, extents, {0, 1}, map);
  EXPECT_TRUE(placed[0].shown);
  EXPECT_EQ(placed[0].box.x0, placed[0].box.x1);
  EXPECT_TRUE(placed[1].shown);
  EXPECT_EQ(placed[1].spot, LabelSpot::Own);
}

TEST(LabelPlacementTest, SourceFirstThenFlowLargestFirstTiesInFileOrder) {
  NodeArena arena;
  const auto node = [&](const char* name, NodeKind kind, float flow) {
    return arena.makeNode(name, flow, {}, arena.makeBox(BoundingBox({}, 1, 1)), kind);
  };
  FlowNode* source = node("S", NodeKind::Source, 11);
  FlowNode* d1 = node("D1", NodeKind::Destination, 3);
  FlowNode* d2 = node("D2", NodeKind::Destination, 5);
  FlowNode* d3 = node("D3", NodeKind::Destination, 3);
  // Scene order (the drawing walk) differs from file order (d1, d2, d3). D1 and D3 tie and
  // their own spots overlap: D1, first in the file, keeps its own; D3 moves left.
  Scene scene;
  scene.labels.push_back({"D3", 80, 100, 18, d3});
  scene.labels.push_back({"D1", 100, 100, 18, d1});
  scene.labels.push_back({"D2", 300, 100, 18, d2});
  scene.labels.push_back({"S", 10, 10, 18, source});
  scene.labels.push_back({"no node", 100, 100, 18});
  const std::vector<std::uint32_t> importance = labelImportance(scene, {d1, d2, d3});
  EXPECT_EQ(importance, (std::vector<std::uint32_t>{3, 2, 1, 0, 4}));

  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  const std::vector<LabelExtents> extents(scene.labels.size(), kName);
  const auto placed = placeLabels(scene, extents, importance, map);
  EXPECT_EQ(placed[1].spot, LabelSpot::Own);
  EXPECT_EQ(placed[0].spot, LabelSpot::Left);
  EXPECT_TRUE(placed[0].shown);
  EXPECT_FALSE(placed[4].shown) << "the least important finds every spot taken";
}

TEST(LabelPlacementTest, ScenesCarryTheNodesOfTheirLabelsAndStrokes) {
  const OpenedMap opened = openMap(std::string(FLOWMAP_EXAMPLES_DIR) + "/edge_routing.flm", {});
  ASSERT_FALSE(opened.error);
  for (const Label& label : opened.scene.labels) {
    ASSERT_NE(label.node, nullptr);
    EXPECT_EQ(label.node->name, label.text);
  }
  for (const Stroke& stroke : opened.scene.strokes) {
    ASSERT_NE(stroke.child, nullptr);
    EXPECT_EQ(stroke.child->flow, stroke.flow);
    EXPECT_EQ(stroke.points[2], stroke.child->position);
  }
}

// The placement on a real map in the picture the exporter makes by default.
class RealMapPlacementTest : public testing::TestWithParam<const char*> {};

TEST_P(RealMapPlacementTest, ShownLabelsNeverOverlapAndHiddenOnesHaveAReason) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  const OpenedMap opened = openMap(GetParam(), {});
  ASSERT_FALSE(opened.error) << opened.error->toString();
  const Scene& scene = opened.scene;
  const DataSet& data = opened.map->data;
  constexpr int kWidth = 1280, kHeight = 960;
  ViewState view;
  view.viewWidth = kWidth;
  view.viewHeight = kHeight;
  const PixelMap map(centreOnExtents(view, data.minCorner(), data.maxCorner()), kWidth, kHeight);
  const std::vector<LabelExtents> extents = measureLabels(scene, *face);
  const std::vector<std::uint32_t> importance = labelImportance(scene, data.destinations());
  const std::vector<PlacedLabel> placed = placeLabels(scene, extents, importance, map);
  ASSERT_EQ(placed.size(), scene.labels.size());

  std::vector<std::size_t> rank(importance.size());
  for (std::size_t r = 0; r < importance.size(); ++r) rank[importance[r]] = r;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    shown += placed[i].shown;
    int ownX = 0, ownY = 0;
    ownPen(map, scene.labels[i], ownX, ownY);
    // Every spot before the one taken (all of them for a hidden label) was blocked: it left
    // the picture or overlapped a shown label of higher importance.
    for (const LabelSpot spot : labelSpots) {
      if (placed[i].shown && spot == placed[i].spot) break;
      int x = ownX, y = ownY;
      spotPen(spot, extents[i], x, y);
      const PixelBox box = inkBox(extents[i], x, y);
      if (spot == LabelSpot::Own && !placed[i].shown) {
        EXPECT_EQ(box.x0, placed[i].box.x0);  // hidden labels report their own spot
        EXPECT_EQ(box.y0, placed[i].box.y0);
      }
      bool blocked = !inside(box, kWidth, kHeight);
      for (std::size_t j = 0; j < placed.size() && !blocked; ++j) {
        blocked = placed[j].shown && rank[j] < rank[i] && overlaps(box, placed[j].box);
      }
      EXPECT_TRUE(blocked) << scene.labels[i].text << " passed over a free spot";
    }
    if (!placed[i].shown) continue;
    EXPECT_TRUE(inside(placed[i].box, kWidth, kHeight)) << scene.labels[i].text;
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(placed[j].shown && overlaps(placed[i].box, placed[j].box))
          << scene.labels[i].text << " / " << scene.labels[j].text;
    }
  }
  EXPECT_TRUE(placed[importance[0]].shown) << "the source";
  EXPECT_EQ(scene.labels[importance[0]].node, opened.map->root);
  EXPECT_TRUE(placed[importance[1]].shown) << "the largest destination";
  std::size_t topTen = 0;
  for (std::size_t r = 1; r <= 10 && r < importance.size(); ++r) {
    topTen += placed[importance[r]].shown;
  }
  // On the county map (about 2,000 names) most of the ten largest destinations keep a label.
  if (std::string(GetParam()).ends_with("ca_county_migration.flm")) {
    EXPECT_GE(topTen, 8u);
  }
  std::printf("%s: %zu of %zu labels shown, %zu of the 10 largest\n", GetParam(), shown,
              placed.size(), topTen);
}

INSTANTIATE_TEST_SUITE_P(Maps, RealMapPlacementTest,
                         testing::Values(FLOWMAP_EXAMPLES_DIR "/us_states_from_CA.flm",
                                         FLOWMAP_EXAMPLES_DIR "/us_flights_from_ATL.flm",
                                         FLOWMAP_EXAMPLES_DIR "/world_refugees_from_SOM_2009.flm",
                                         FLOWMAP_EXAMPLES_DIR "/edge_routing.flm",
                                         FLOWMAP_BENCH_DATA_DIR "/ca_county_migration.flm"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = std::string(param.param);
                           name = name.substr(name.rfind('/') + 1);
                           name = name.substr(0, name.find('.'));
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace flowmap
