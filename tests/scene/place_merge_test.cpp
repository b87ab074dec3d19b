// Merging nearby places for a view: the groups a hand-checked map makes and what the writers
// say of them; on the county map, what every merged picture promises (nothing lost, groups
// apart, nested across zooms) and the circles drawn for them.
#include "scene/place_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "export/geojson_writer.h"
#include "export/json_writer.h"
#include "export/svg_writer.h"
#include "scene/open_map.h"
#include "scene/pixel_map.h"
#include "scene/place_symbols.h"

namespace flowmap {
namespace {

// Builds a square 1000 by 1000 pixel view at one scale on both axes; the tests below shrink its
// zoom by four for a closer view, so a smaller zoom value means closer in.
ViewState squareView(float zoom = 1.0f) {
  ViewState view;
  view.viewWidth = view.viewHeight = 1000;
  view.scaleX = view.scaleY = 1.0f;
  view.zoom = zoom;
  return view;
}

// Builds open options that merge places lying within radius pixels of each other. The callback
// gets the laid-out places and returns the given view centred on their extents, so every merge is
// measured against a picture of the whole map and not against the view's own centre.
OpenOptions mergedAt(ViewState view, float radius = 24.0f) {
  OpenOptions options;
  options.merge =
      OpenOptions::Merge{radius, [view](const LaidOutMap& places) {
                           // A lambda that captures by copy and is not mutable holds a const copy,
                           // so centreOnExtents needs a local copy it can change.
                           ViewState v = view;
                           centreOnExtents(v, places.data.minCorner(), places.data.maxCorner());
                           return v;
                         }};
  return options;
}

// A and B lie 0.3 units apart, about 15 pixels of a 1000-pixel picture of the 20.3-unit map:
// one group at 24 pixels, two at 8.
const char* const kMap = "Src, 0, 0\nA, 10, 0, 6\nB, 10.3, 0, 2\nC, -10, 0, 1\nD, 0, 10, 1\n";

// Lists the names in the order destinations() gives them, which the expected lists below depend
// on.
std::vector<std::string> names(const DataSet& data) {
  std::vector<std::string> result;
  for (const FlowNode* node : data.destinations()) result.push_back(node->name);
  return result;
}

TEST(PlaceMergeTest, AGroupStandsAtTheWeightedCentreWithTheSumAndItsLargestMembersName) {
  // A and B lie about 15 pixels apart, inside the 24-pixel radius, so they form one group; C and D
  // stay alone.
  const OpenedMap opened = openMapFromText(kMap, "m.flm", mergedAt(squareView()));
  ASSERT_TRUE(opened.map);
  const LaidOutMap& map = *opened.map;
  ASSERT_TRUE(map.merge);
  EXPECT_EQ(names(map.data), (std::vector<std::string>{"A + 1", "C", "D"}));
  const FlowNode* group = map.data.destinations()[0];
  // The weighted centre works out as (6 * 10 + 2 * 10.3) / 8 = 80.6 / 8 = 10.075, the position the
  // JSON test expects. The name "A + 1" is the largest member plus a count of the other members.
  EXPECT_FLOAT_EQ(group->position.x, (6.0f * 10.0f + 2.0f * 10.3f) / 8.0f);
  EXPECT_FLOAT_EQ(group->position.y, 0.0f);
  EXPECT_EQ(group->flow, 8.0f);
  const auto* members = map.merge->membersOf(group);
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ((*members)[0]->name, "A");
  EXPECT_EQ((*members)[1]->name, "B");
  // The view is measured against the map as read, groups or not.
  EXPECT_EQ(map.data.minCorner(), map.merge->places->data.minCorner());
  EXPECT_EQ(map.data.maxCorner(), map.merge->places->data.maxCorner());
  // The root still carries all four flows, 6 + 2 + 1 + 1 = 10, so grouping moves flow around but
  // loses none.
  EXPECT_EQ(map.root->flow, 10.0f);

  // At 8 pixels, the 15-pixel gap between A and B is wider than the radius, so all four places
  // stay apart.
  const OpenedMap small = openMapFromText(kMap, "m.flm", mergedAt(squareView(), 8.0f));
  ASSERT_TRUE(small.map);
  EXPECT_EQ(names(small.map->data), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(PlaceMergeTest, JsonAndGeoJsonListAGroupsMembers) {
  const OpenedMap opened = openMapFromText(kMap, "m.flm", mergedAt(squareView()));
  ASSERT_TRUE(opened.map);
  const LaidOutMap& map = *opened.map;
  // This box only feeds the facts written out; the JSON echoes it back as left, right, bottom,
  // top.
  const ViewBox view{-11.0f, 12.0f, 13.0f, -9.0f};
  std::string json;
  ASSERT_FALSE(writeLayoutJson(json, map.data, map.root, opened.scene, nullptr, nullptr,
                               &map.layout, MergeFacts{map.merge.get(), view}));
  EXPECT_NE(json.find("\"mergeRadius\":24,\"view\":{\"left\":-11,\"right\":12,\"bottom\":-9,"
                      "\"top\":13},\n"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"name\":\"A + 1\",\"position\":[10.075,0],\"flow\":8,"), std::string::npos);
  EXPECT_NE(json.find("\"members\":[{\"name\":\"A\",\"position\":[10,0],\"flow\":6},"
                      "{\"name\":\"B\",\"position\":[10.3,0],\"flow\":2}],\"parent\":"),
            std::string::npos)
      << json;
  // Places alone carry no list.
  EXPECT_EQ(json.find("\"members\"", json.find("\"members\"") + 1), std::string::npos);

  std::string geo;
  ASSERT_FALSE(writeGeoJson(geo, map.data, opened.scene, nullptr, {}, map.merge.get()));
  EXPECT_NE(geo.find("\"name\":\"A + 1\",\"flow\":8,\"memberCount\":2,\"members\":[\"A\",\"B\"]}"),
            std::string::npos)
      << geo;
  // Searching again just past the first match finds nothing, so only the group has a member count
  // and single places carry none.
  EXPECT_EQ(geo.find("memberCount", geo.find("memberCount") + 1), std::string::npos);

  // Without a merge, not a byte of either says anything of groups.
  const OpenedMap plain = openMapFromText(kMap, "m.flm", OpenOptions{});
  std::string plainJson, plainGeo;
  ASSERT_FALSE(writeLayoutJson(plainJson, plain.map->data, plain.map->root, plain.scene));
  ASSERT_FALSE(writeGeoJson(plainGeo, plain.map->data, plain.scene));
  for (const std::string* text : {&plainJson, &plainGeo}) {
    EXPECT_EQ(text->find("member"), std::string::npos);
    EXPECT_EQ(text->find("mergeRadius"), std::string::npos);
  }
}

// Each place of the map as read, by name, to the drawn destination that holds it.
std::map<std::string, const FlowNode*> holders(const LaidOutMap& map) {
  std::map<std::string, const FlowNode*> holder;
  for (const FlowNode* node : map.data.destinations()) {
    // A null result means a drawn destination holds no place of the map as read. That counts as a
    // failure here, because even a lone place must list itself as its own member.
    const auto* members = map.merge->membersOf(node);
    if (members == nullptr) {
      ADD_FAILURE() << node->name << " stands for no place";
      continue;
    }
    for (const FlowNode* member : *members) {
      // emplace returns false when the name is already held, which catches a place that two drawn
      // destinations both claim. Keying by name relies on the map's place names being distinct.
      EXPECT_TRUE(holder.emplace(member->name, node).second) << member->name << " drawn twice";
    }
  }
  return holder;
}

TEST(PlaceMergeTest, TheCountyMapLosesNothingKeepsGroupsApartAndNestsAcrossZooms) {
  ViewState fitted;
  fitted.viewWidth = 1280;
  fitted.viewHeight = 960;
  const float radius = 24.0f;
  OpenOptions options = mergedAt(fitted, radius);
  const OpenedMap opened = openMap(FLOWMAP_BENCH_DATA_DIR "/ca_county_migration.flm", options);
  ASSERT_TRUE(opened.map);
  const LaidOutMap& map = *opened.map;
  const DataSet& places = map.merge->places->data;
  const auto all = holders(map);
  // Equal counts, together with no place drawn twice, mean every place that was read is held
  // exactly once.
  EXPECT_EQ(all.size(), places.destinations().size());
  EXPECT_LT(map.data.destinations().size(), places.destinations().size() / 10);
  double placed = 0.0, drawn = 0.0;
  for (const FlowNode* node : places.destinations()) placed += static_cast<double>(node->flow);
  for (const FlowNode* node : map.data.destinations()) drawn += static_cast<double>(node->flow);
  // The flows are summed in double. The relative tolerance allows for the float rounding in each
  // group's summed flow.
  EXPECT_NEAR(drawn, placed, placed * 1e-6);

  // No two drawn destinations closer than half the radius on the picture.
  ViewState view = fitted;
  // This repeats the centring done in mergedAt's callback, so the picture matches the one the
  // merge measured against.
  centreOnExtents(view, places.minCorner(), places.maxCorner());
  const PixelMap picture(computeViewBox(view, true, places.minCorner(), places.maxCorner()),
                         view.viewWidth, view.viewHeight);
  const std::vector<FlowNode*> drawnNodes = map.data.destinations();
  for (std::size_t a = 0; a < drawnNodes.size(); ++a) {
    for (std::size_t b = a + 1; b < drawnNodes.size(); ++b) {
      const Vec2 p = drawnNodes[a]->position, q = drawnNodes[b]->position;
      const double px =
          picture.pictureX(static_cast<double>(p.x)) - picture.pictureX(static_cast<double>(q.x));
      const double py =
          picture.pictureY(static_cast<double>(p.y)) - picture.pictureY(static_cast<double>(q.y));
      // Half the radius is the spacing the test requires between drawn destinations.
      ASSERT_GE(std::hypot(px, py), static_cast<double>(radius) / 2.0)
          << drawnNodes[a]->name << drawnNodes[b]->name;
    }
  }

  // Four times closer on the south-east: every group there lies inside one group of the
  // whole map.
  ViewState closer = view;
  closer.zoom = view.zoom / 4.0f;
  closer.centerX = -85.0f;
  closer.centerY = 35.0f;
  // A change of zoom alters what lies within the radius, so a remerge is due.
  ASSERT_TRUE(mergeChanges(*map.merge, closer));
  const OpenedMap zoomed = remergeMap(*map.merge, closer, options);
  ASSERT_TRUE(zoomed.map);
  EXPECT_GT(zoomed.map->data.destinations().size(), map.data.destinations().size());
  const auto inner = holders(*zoomed.map);
  EXPECT_EQ(inner.size(), all.size());
  std::map<const FlowNode*, const FlowNode*> outerOf;
  for (const auto& [name, node] : inner) {
    // The first member of each inner group fixes its outer group. A later member whose whole-map
    // group differs shows that the groups do not nest across zooms.
    const auto [at, fresh] = outerOf.emplace(node, all.at(name));
    EXPECT_EQ(at->second, all.at(name)) << name << " left its group";
  }
  // A pan alone changes nothing.
  ViewState panned = view;
  panned.centerX += 3.0f;
  // A pan keeps the scale unchanged, so the pixel distances between places do not change.
  EXPECT_FALSE(mergeChanges(*map.merge, panned));
}

TEST(PlaceMergeTest, SymbolsHaveAreasInProportionToFlowAndTellGroupsApart) {
  const OpenedMap opened = openMapFromText(kMap, "m.flm", mergedAt(squareView()));
  ASSERT_TRUE(opened.map);
  const std::vector<PlaceSymbol> symbols = buildSymbols(*opened.map);
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[0].node->name, "A + 1");
  EXPECT_TRUE(symbols[0].group);
  // The group holds the largest flow, 8, so it gets the largest radius.
  EXPECT_FLOAT_EQ(symbols[0].radius, kLargestSymbolRadius);
  for (const PlaceSymbol& s : symbols) {
    const float area = s.radius * s.radius, largest = kLargestSymbolRadius * kLargestSymbolRadius;
    // The area ratio equals the flow ratio. C, with flow 1, has an area of one eighth, so its
    // radius is the largest radius times sqrt(1/8), about 0.354 of it.
    EXPECT_NEAR(area / largest, s.flow / 8.0f, 1e-6) << s.node->name;
    EXPECT_EQ(s.group, s.node->name == "A + 1");
  }
  // In SVG: one circle each and a ring round the group, over the strokes, under the labels.
  Overlays overlays;
  overlays.symbols = &symbols;
  std::string svg;
  writeSvg(svg, opened.scene, ViewBox{-11.0f, 12.0f, 13.0f, -9.0f}, 400, 400, overlays);
  const auto layer = svg.find("<g id=\"symbols\"");
  ASSERT_NE(layer, std::string::npos);
  EXPECT_LT(svg.find("<g id=\"strokes\""), layer);
  EXPECT_GT(svg.find("<g id=\"labels\""), layer);
  std::size_t circles = 0;
  for (auto at = svg.find("<circle", layer); at != std::string::npos;
       at = svg.find("<circle", at + 1)) {
    ++circles;
  }
  // Three symbols plus one ring around the group make four circles.
  EXPECT_EQ(circles, 4u);
  std::string without;
  writeSvg(without, opened.scene, ViewBox{-11.0f, 12.0f, 13.0f, -9.0f}, 400, 400);
  // With no overlays passed, the SVG has no symbols layer at all.
  EXPECT_EQ(without.find("symbols"), std::string::npos);

  // A place without flow has no circle.
  const OpenedMap plain = openMapFromText("S, 0, 0\nA, 1, 1, 4\nB, 2, 2, 0\n", "m.flm", {});
  ASSERT_TRUE(plain.map);
  const std::vector<PlaceSymbol> alone = buildSymbols(*plain.map);
  // B has zero flow and gets no symbol, so only A is left, and it is a single place rather than a
  // group.
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_FALSE(alone[0].group);
}

}  // namespace
}  // namespace flowmap
