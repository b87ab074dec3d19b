// Label placement: the spots a label tries, the order labels claim room in, and the targets on
// real maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "scene/fit.h"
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
  // Anchors in order of importance, in data units (one per pixel, y up: picture row 200 - y);
  // the last one is judged. Empty ones have no ink: they only keep later labels off their place.
  std::vector<std::array<float, 2>> anchors;
  std::vector<std::array<float, 2>> emptyAnchors;
  bool shown;
  LabelSpot spot;
};

TEST(LabelPlacementTest, EachLabelTakesTheFirstFreeSpotInsideThePictureOrIsHidden) {
  // One data unit per pixel: an anchor (x, y) has its pen at picture pixel (x, 200 - y).
  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  // The judged label in the cases below stands at (170, 100): its own box is [170, 220) x
  // [88, 104), left [117, 167), above and below centred [145, 195), the corners start at 173
  // or end at 167; above is rows [81, 97), below [103, 119).
  const Case cases[] = {
      {"apart", {{10, 100}, {200, 100}}, {}, true, LabelSpot::Own},
      {"boxes that only touch", {{100, 100}, {100, 84}}, {}, true, LabelSpot::Own},
      {"own spot taken", {{200, 100}, {170, 100}}, {}, true, LabelSpot::Left},
      {"own and left taken", {{200, 100}, {80, 100}, {170, 100}}, {}, true, LabelSpot::Above},
      {"own, left and above taken",
       {{200, 100}, {80, 100}, {150, 120}, {170, 100}},
       {},
       true,
       LabelSpot::Below},
      // Four positions fail; the corner above right is free.
      {"own, left, above and below taken",
       {{190, 90}, {118, 90}, {100, 110}, {170, 100}},
       {},
       true,
       LabelSpot::AboveRight},
      // A more important place is never covered: places alone, without ink, block all eight
      // spots; the label moves out along a leader.
      {"eight spots cover more important places",
       {{170, 100}},
       {{180, 110}, {140, 105}, {150, 90}, {200, 88}},
       true,
       LabelSpot::Leader},
      {"at the right edge", {{370, 100}}, {}, true, LabelSpot::Left},
      {"at the top edge", {{100, 195}}, {}, true, LabelSpot::Below},
      {"outside the picture", {{-100, 100}}, {}, false, LabelSpot::Own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    std::vector<std::uint32_t> importance;
    std::vector<LabelExtents> extents;
    // Leading labels keep clear of the room round each other's places, and these blockers
    // must stand where they are put: unless a leader is wanted, empty labels outside the
    // picture take the leading ranks.
    const std::size_t fillers = c.spot == LabelSpot::Leader ? 0 : leaderLabels;
    for (std::size_t i = 0; i < fillers; ++i) {
      importance.push_back(static_cast<std::uint32_t>(scene.labels.size()));
      scene.labels.push_back({"", -100, -100, 18});
      extents.push_back({});
    }
    for (const auto& [x, y] : c.emptyAnchors) {
      importance.push_back(static_cast<std::uint32_t>(scene.labels.size()));
      scene.labels.push_back({"", x, y, 18});
      extents.push_back({});
    }
    const std::size_t blockers = scene.labels.size() + c.anchors.size() - 1;
    for (const auto& [x, y] : c.anchors) {
      importance.push_back(static_cast<std::uint32_t>(scene.labels.size()));
      scene.labels.push_back({"name", x, y, 18});
      extents.push_back(kName);
    }
    const std::vector<PlacedLabel> placed = placeLabels(scene, extents, importance, map);
    ASSERT_EQ(placed.size(), scene.labels.size());
    for (std::size_t i = fillers + c.emptyAnchors.size(); i < blockers; ++i) {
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
    EXPECT_EQ(judged.leader.has_value(), c.spot == LabelSpot::Leader);
    EXPECT_TRUE(inside(judged.box, 400, 200));
    for (std::size_t i = fillers; i < blockers; ++i) {
      EXPECT_FALSE(overlaps(judged.box, placed[i].box)) << "with " << i;
      // Nor the pixel of any place before it.
      const std::size_t b = i - fillers;
      const auto [ax, ay] =
          b < c.emptyAnchors.size() ? c.emptyAnchors[b] : c.anchors[b - c.emptyAnchors.size()];
      const int px = static_cast<int>(ax), py = 200 - static_cast<int>(ay);
      EXPECT_FALSE(overlaps(judged.box, {px, py, px + 1, py + 1})) << "place " << i;
    }
    // The box is the ink around the pen it reports.
    EXPECT_EQ(judged.box.x1 - judged.box.x0, 50);
    EXPECT_EQ(judged.box.y1 - judged.box.y0, 16);
    EXPECT_EQ(judged.box.x0, judged.penX);
    EXPECT_EQ(judged.box.y1, judged.penY + 4);
  }
}

TEST(LabelPlacementTest, ALeaderRunsFromThePlaceToTheNearestFreeSpotFurtherOut) {
  // The layout of the leader case above: the first position further out, one and a half ink
  // heights (24 pixels) to the right, is free; its leader runs along the baseline's row.
  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  Scene scene;
  for (const auto& [x, y] : {std::array<float, 2>{180, 110}, {140, 105}, {150, 90}, {200, 88}}) {
    scene.labels.push_back({"", x, y, 18});
  }
  scene.labels.push_back({"name", 170, 100, 18});
  std::vector<LabelExtents> extents(4, LabelExtents{});
  extents.push_back(kName);
  const auto placed = placeLabels(scene, extents, {0, 1, 2, 3, 4}, map);
  const PlacedLabel& label = placed[4];
  ASSERT_TRUE(label.shown);
  ASSERT_TRUE(label.leader.has_value());
  EXPECT_FLOAT_EQ(label.leader->x0, 170.0f);
  EXPECT_FLOAT_EQ(label.leader->y0, 100.0f);
  EXPECT_FLOAT_EQ(label.leader->x1, 194.0f);
  EXPECT_FLOAT_EQ(label.leader->y1, 100.0f);
  // The box's left edge stands two pixels beyond the leader's end, centred on its row.
  EXPECT_EQ(label.box.x0, 196);
  EXPECT_EQ(label.box.y0, 92);
  EXPECT_EQ(label.box.y1, 108);

  // A label placed later, whose own spot lies across both, neither covers the leader nor the
  // label at its end.
  scene.labels.push_back({"name", 175, 95, 18});
  extents.push_back(kName);
  const auto again = placeLabels(scene, extents, {0, 1, 2, 3, 4, 5}, map);
  ASSERT_TRUE(again[5].shown);
  EXPECT_FALSE(overlaps(again[5].box, again[4].box));
  EXPECT_FALSE(overlaps(again[5].box, {170, 100, 195, 101})) << "crosses the leader";
  EXPECT_FALSE(overlaps(again[5].box, {194, 100, 196, 101})) << "or its end";
}

TEST(LabelPlacementTest, OnlyTheMostImportantLabelsMoveAwayFromTheirPlace) {
  // The same surroundings, but the label comes after leaderLabels others (far away, without
  // ink): it is hidden rather than drawn with a leader.
  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  Scene scene;
  std::vector<LabelExtents> extents;
  for (std::size_t i = 0; i < leaderLabels; ++i) {
    scene.labels.push_back({"", 390, 10, 18});
    extents.emplace_back();
  }
  for (const auto& [x, y] : {std::array<float, 2>{180, 110}, {140, 105}, {150, 90}, {200, 88}}) {
    scene.labels.push_back({"", x, y, 18});
    extents.emplace_back();
  }
  scene.labels.push_back({"name", 170, 100, 18});
  extents.push_back(kName);
  std::vector<std::uint32_t> importance(scene.labels.size());
  for (std::uint32_t i = 0; i < importance.size(); ++i) importance[i] = i;
  const auto placed = placeLabels(scene, extents, importance, map);
  EXPECT_FALSE(placed.back().shown);
  EXPECT_FALSE(placed.back().leader.has_value());
}

TEST(LabelPlacementTest, LabelsWithoutInkBlockOthersOnlyWithTheirPlace) {
  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  Scene scene;
  // Its place, pixel (60, 145), is kept clear one pixel around it.
  scene.labels.push_back({"", 60, 55, 18});
  // Own spot [50, 100) x [128, 144): up to the kept pixels, not onto them.
  scene.labels.push_back({"name", 50, 60, 18});
  // Own spot [100, 150) x [38, 54) over the place at pixel (110, 50), which comes first.
  scene.labels.push_back({"name", 100, 150, 18});
  scene.labels.push_back({"", 110, 150, 18});
  const std::vector<LabelExtents> extents{LabelExtents{}, kName, kName, LabelExtents{}};
  const auto placed = placeLabels(scene, extents, {0, 1, 3, 2}, map);
  EXPECT_TRUE(placed[0].shown);
  EXPECT_EQ(placed[0].box.x0, placed[0].box.x1);
  EXPECT_TRUE(placed[1].shown);
  EXPECT_EQ(placed[1].spot, LabelSpot::Own);
  EXPECT_TRUE(placed[2].shown);
  EXPECT_EQ(placed[2].spot, LabelSpot::Left);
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
  scene.labels.push_back({"no node", 390, 10, 18});
  const std::vector<std::uint32_t> importance = labelImportance(scene, {d1, d2, d3});
  EXPECT_EQ(importance, (std::vector<std::uint32_t>{3, 2, 1, 0, 4}));

  const PixelMap map(ViewBox{0, 400, 200, 0}, 400, 200);
  const std::vector<LabelExtents> extents(scene.labels.size(), kName);
  const auto placed = placeLabels(scene, extents, importance, map);
  EXPECT_EQ(placed[1].spot, LabelSpot::Own);
  EXPECT_EQ(placed[0].spot, LabelSpot::Left);
  EXPECT_TRUE(placed[0].shown);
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

// The rules of placement written out plainly: one pixel grid of the labels and leaders drawn
// so far, one of the places of the labels placed so far.
class ReferenceGrid {
 public:
  ReferenceGrid(int width, int height)
      : width_(width),
        height_(height),
        drawn_(static_cast<std::size_t>(width * height)),
        places_(drawn_.size()) {}
  // Inside the picture, and no pixel drawn or kept for a place.
  bool boxFree(const PixelBox& b) const {
    if (!inside(b, width_, height_)) return false;
    for (int y = b.y0; y < b.y1; ++y) {
      for (int x = b.x0; x < b.x1; ++x) {
        if (drawn_[at(x, y)] || places_[at(x, y)]) return false;
      }
    }
    return true;
  }
  // Inside the picture, and no pixel drawn: leaders may pass over places.
  bool lineFree(const LeaderLine& leader) const {
    return forEachLeaderPixel(leader, [&](int x, int y) {
      return inside(PixelBox{x, y, x + 1, y + 1}, width_, height_) && !drawn_[at(x, y)];
    });
  }
  void draw(const PixelBox& b) { mark(drawn_, b); }
  void draw(const LeaderLine& leader) {
    forEachLeaderPixel(leader, [&](int x, int y) {
      mark(drawn_, PixelBox{x, y, x + 1, y + 1});
      return true;
    });
  }
  void keepPlace(const PixelBox& b) { mark(places_, b); }

 private:
  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }
  void mark(std::vector<char>& grid, const PixelBox& b) {
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, height_); ++y) {
      for (int x = std::max(b.x0, 0); x < std::min(b.x1, width_); ++x) grid[at(x, y)] = 1;
    }
  }

  int width_, height_;
  std::vector<char> drawn_, places_;
};

struct RealMap {
  const char* path;
  bool fit;          // the view --fit makes, else the one a freshly opened map has
  int width = 1280;  // the picture the exporter makes by default
  int height = 960;
};

// The placement on a real map in a picture of the exporter.
class RealMapPlacementTest : public testing::TestWithParam<RealMap> {};

TEST_P(RealMapPlacementTest, ShownLabelsNeverOverlapAndHiddenOnesHaveAReason) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  const OpenedMap opened = openMap(GetParam().path, {});
  ASSERT_FALSE(opened.error) << opened.error->toString();
  const Scene& scene = opened.scene;
  const DataSet& data = opened.map->data;
  const int kWidth = GetParam().width, kHeight = GetParam().height;
  const std::vector<LabelExtents> extents = measureLabels(scene, *face);
  ViewState view;
  view.viewWidth = kWidth;
  view.viewHeight = kHeight;
  const ViewBox box =
      GetParam().fit
          ? computeViewBox(fitView(view, data.minCorner(), data.maxCorner(), scene, extents), true,
                           data.minCorner(), data.maxCorner())
          : centreOnExtents(view, data.minCorner(), data.maxCorner());
  const PixelMap map(box, kWidth, kHeight);
  const std::vector<std::uint32_t> importance = labelImportance(scene, data.destinations());
  const std::vector<PlacedLabel> placed = placeLabels(scene, extents, importance, map);
  ASSERT_EQ(placed.size(), scene.labels.size());

  // After those, label by label in the order of importance, against the plain grid of
  // everything placed before it and the places of the most important labels: every position
  // before the one taken (all of them for a hidden label) was blocked, and the one taken was
  // free, so nothing overlaps.
  ReferenceGrid grid(kWidth, kHeight);
  std::vector<PixelBox> leading;
  for (std::size_t rank = 0; rank < leaderLabels && rank < importance.size(); ++rank) {
    double x = 0, y = 0;
    placePoint(map, scene.labels[importance[rank]], x, y);
    PixelBox room = placeGuard(x, y, kWidth, kHeight);
    // Grown by the label's ink height, for the labels before it to spare.
    const int grow = extents[importance[rank]].top - extents[importance[rank]].bottom;
    if (room.x1 > room.x0) {
      room = {std::max(room.x0 - grow, 0), std::max(room.y0 - grow, 0),
              std::min(room.x1 + grow, kWidth), std::min(room.y1 + grow, kHeight)};
    }
    leading.push_back(room);
  }
  // spare: the places of the less important leading labels count too.
  const auto clear = [&](std::size_t rank, const PixelBox& candidate, bool spare) {
    if (!grid.boxFree(candidate)) return false;
    for (std::size_t j = rank + 1; spare && j < leading.size(); ++j) {
      if (overlaps(candidate, leading[j])) return false;
    }
    return true;
  };
  const auto guardAt = [&](std::size_t rank) {
    double x = 0, y = 0;
    placePoint(map, scene.labels[importance[rank]], x, y);
    return placeGuard(x, y, kWidth, kHeight);
  };
  const auto withInk = [&](std::size_t rank) { return !extents[importance[rank]].empty(); };
  // The first farLeaderLabels settle among themselves, one of them moved aside where that lets
  // a walled-in one in: each shown one stands at one of its positions, clear of the others as
  // they stand and of the places of the more important ones; at each position of a hidden
  // one, the others or any of their places are in the way.
  const std::size_t settled = std::min(farLeaderLabels, importance.size());
  for (std::size_t rank = 0; rank < settled; ++rank) {
    const std::uint32_t i = importance[rank];
    const PlacedLabel& p = placed[i];
    SCOPED_TRACE(scene.labels[i].text);
    if (!withInk(rank)) continue;
    ReferenceGrid others(kWidth, kHeight);
    for (std::size_t other = 0; other < settled; ++other) {
      const PlacedLabel& o = placed[importance[other]];
      if (other == rank) continue;
      if (o.shown && withInk(other)) others.draw(o.box);
      if (o.shown && o.leader) others.draw(*o.leader);
      if (other < rank || !p.shown) others.keepPlace(guardAt(other));
    }
    int ownX = 0, ownY = 0;
    ownPen(map, scene.labels[i], ownX, ownY);
    bool reached = false;
    for (const LabelSpot spot : labelSpots) {
      int x = ownX, y = ownY;
      spotPen(spot, extents[i], x, y);
      const PixelBox candidate = inkBox(extents[i], x, y);
      reached |= p.shown && spot == p.spot && candidate.x0 == p.box.x0 && candidate.y0 == p.box.y0;
      if (!p.shown) {
        EXPECT_FALSE(others.boxFree(candidate)) << "hidden beside a free spot";
      }
    }
    if (guardAt(rank).x1 > 0) {
      double placeX = 0, placeY = 0;
      placePoint(map, scene.labels[i], placeX, placeY);
      forEachLeaderSpot(extents[i], placeX, placeY, true, [&](const LeaderSpot& spot) {
        reached |= p.leader && spot.box.x0 == p.box.x0 && spot.box.y0 == p.box.y0;
        if (!p.shown) {
          EXPECT_FALSE(others.boxFree(spot.box) && others.lineFree(spot.leader))
              << "hidden beside a free position further out";
        }
        return false;
      });
    }
    EXPECT_EQ(reached, p.shown) << "shown where it may stand";
    if (!p.shown) continue;
    EXPECT_TRUE(others.boxFree(p.box)) << "over another label, leader or a larger place";
    if (p.leader) {
      EXPECT_TRUE(others.lineFree(*p.leader)) << "a leader across a label";
    }
  }

  std::size_t shown = 0, leaders = 0;
  for (std::size_t rank = 0; rank < importance.size(); ++rank) {
    const std::uint32_t i = importance[rank];
    const Label& label = scene.labels[i];
    const PlacedLabel& p = placed[i];
    SCOPED_TRACE(label.text);
    shown += p.shown;
    int ownX = 0, ownY = 0;
    ownPen(map, label, ownX, ownY);
    double placeX = 0, placeY = 0;
    placePoint(map, label, placeX, placeY);
    if (extents[i].empty()) {
      grid.keepPlace(placeGuard(placeX, placeY, kWidth, kHeight));
      continue;
    }
    if (!p.shown) {
      EXPECT_EQ(p.box.x0, ownX + extents[i].left) << "hidden labels report their own spot";
      EXPECT_EQ(p.box.y1, ownY - extents[i].bottom);
    }
    if (rank < settled) {
      // Checked above; what they draw and keep is there for the rest.
      if (p.shown) grid.draw(p.box);
      if (p.leader) {
        grid.draw(*p.leader);
        ++leaders;
      }
      grid.keepPlace(placeGuard(placeX, placeY, kWidth, kHeight));
      continue;
    }
    // The leading labels first spare the others' places, then try again without.
    const bool leads = rank < leaderLabels;
    bool reached = false;
    for (int pass = 0; pass < (leads ? 2 : 1) && !reached; ++pass) {
      const bool spare = leads && pass == 0;
      for (const LabelSpot spot : labelSpots) {
        int x = ownX, y = ownY;
        spotPen(spot, extents[i], x, y);
        const PixelBox candidate = inkBox(extents[i], x, y);
        if (p.shown && spot == p.spot && clear(rank, candidate, spare)) {
          EXPECT_EQ(p.box.x0, candidate.x0);
          EXPECT_EQ(p.box.y0, candidate.y0);
          reached = true;
          break;
        }
        EXPECT_FALSE(clear(rank, candidate, spare)) << "passed over a free spot";
      }
      if (reached || !leads || placeGuard(placeX, placeY, kWidth, kHeight).x1 <= 0) continue;
      forEachLeaderSpot(
          extents[i], placeX, placeY, rank < farLeaderLabels, [&](const LeaderSpot& spot) {
            const bool free = clear(rank, spot.box, spare) && grid.lineFree(spot.leader);
            if (free && p.shown && p.spot == LabelSpot::Leader && p.box.x0 == spot.box.x0 &&
                p.box.y0 == spot.box.y0) {
              reached = true;
              return true;
            }
            EXPECT_FALSE(free) << "passed over a free position further out";
            return false;
          });
    }
    EXPECT_EQ(reached, p.shown);
    EXPECT_EQ(p.leader.has_value(), p.shown && p.spot == LabelSpot::Leader);
    if (p.shown) {
      grid.draw(p.box);
      if (p.leader) {
        grid.draw(*p.leader);
        ++leaders;
      }
    }
    grid.keepPlace(placeGuard(placeX, placeY, kWidth, kHeight));
  }

  EXPECT_TRUE(placed[importance[0]].shown) << "the source";
  EXPECT_EQ(scene.labels[importance[0]].node, opened.map->root);
  std::size_t topTen = 0, candidates = 0;
  for (std::size_t r = 1; r <= 10 && r < importance.size(); ++r) {
    topTen += placed[importance[r]].shown;
    ++candidates;
  }
  // At least eight of the ten largest destinations keep their names.
  EXPECT_GE(topTen, std::min<std::size_t>(8, candidates));
  std::printf("%s%s, %d x %d: %zu of %zu labels shown, %zu of the 10 largest, %zu leaders\n",
              GetParam().path, GetParam().fit ? " (fitted)" : "", kWidth, kHeight, shown,
              placed.size(), topTen, leaders);
}

const char* const kRealMaps[] = {
    FLOWMAP_EXAMPLES_DIR "/us_states_from_CA.flm",
    FLOWMAP_EXAMPLES_DIR "/us_flights_from_ATL.flm",
    FLOWMAP_EXAMPLES_DIR "/world_refugees_from_SOM_2009.flm",
    FLOWMAP_EXAMPLES_DIR "/edge_routing.flm",
    FLOWMAP_BENCH_DATA_DIR "/ca_county_migration.flm",
    FLOWMAP_BENCH_DATA_DIR "/la_county_migration.flm",
};

// A hub whose nearest destinations crowd round it, with long names: its largest places need
// the far leaders, in small pictures above all.
const char* const kCrowdedHub = FLOWMAP_FIXTURE_DIR "/placement/flights_from_FRA.flm";

std::vector<RealMap> realMaps() {
  std::vector<RealMap> maps;
  for (const char* path : kRealMaps) {
    maps.push_back({path, false});
    maps.push_back({path, true});
  }
  // Hubs in pictures about three airport names wide too.
  for (const bool fit : {false, true}) {
    maps.push_back({kCrowdedHub, fit});
    for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{800, 600}}) {
      maps.push_back({kCrowdedHub, fit, width, height});
      maps.push_back({FLOWMAP_EXAMPLES_DIR "/us_flights_from_ATL.flm", fit, width, height});
    }
  }
  return maps;
}

INSTANTIATE_TEST_SUITE_P(Maps, RealMapPlacementTest, testing::ValuesIn(realMaps()),
                         [](const testing::TestParamInfo<RealMap>& param) {
                           std::string name = param.param.path;
                           name = name.substr(name.rfind('/') + 1);
                           name = name.substr(0, name.find('.'));
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           if (param.param.width != RealMap{}.width) {
                             name += "_" + std::to_string(param.param.width);
                           }
                           return name + (param.param.fit ? "_fitted" : "");
                         });

}  // namespace
}  // namespace flowmap
