// The quality checker on scenes whose crossings and near places can be counted by hand, and the
// spiral layout measured with it on every map we have: no crossings, and at most a quarter of
// the clustered layout's near places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/random_map.h"
#include "scene/open_map.h"
#include "tests/quality/layout_quality.h"
#include "tree/node_arena.h"

namespace flowmap::quality {
namespace {

// A tree made by hand and the straight strokes of its edges (control points on the line), each
// from its parent's position or from a start of its own, as the drawing moves a split's
// strokes aside.
class HandScene {
 public:
  HandScene() { source_ = node("S", {0.0f, 0.0f}, NodeKind::Source, nullptr); }

  FlowNode* node(const char* name, Vec2 at, NodeKind kind, FlowNode* parent,
                 const Vec2* start = nullptr) {
    FlowNode* n = arena_.makeNode(name, 1.0f, at, arena_.makeBox({at, 0.6f, 0.6f}), kind);
    if (parent != nullptr) {
      parent->addChild(n);
      const Vec2 from = start != nullptr ? *start : parent->position;
      scene.strokes.push_back({{from - (at - from), from, at, at + (at - from)}, width, 1.0f, n});
    }
    if (kind == NodeKind::Destination) destinations.push_back(n);
    return n;
  }
  FlowNode* source() { return source_; }
  Measures measure() const { return measureScene(scene, *source_, destinations); }

  Scene scene;
  std::vector<FlowNode*> destinations;
  float width = 0.0f;

 private:
  NodeArena arena_;
  FlowNode* source_;
};

// The places span 100 x 100 units: 936 pixels, 9.36 pixels a unit.
TEST(QualityCheckerTest, CountsCrossingsButNotPiecesChainedAlongAnEdge) {
  HandScene h;
  h.node("corner", {100.0f, 100.0f}, NodeKind::Destination, h.source());
  FlowNode* a = h.node("A", {0.0f, 100.0f}, NodeKind::Destination, h.source());
  // Down from A to the right: across the diagonal at (50, 50), far from any end.
  h.node("B", {100.0f, 0.0f}, NodeKind::Destination, a);
  EXPECT_EQ(h.measure().crossings, 1u);

  // An edge through a routing point that doubles back over itself is one path; through a
  // split, its two pieces overlap far from the split.
  HandScene chain;
  chain.node("corner", {100.0f, 100.0f}, NodeKind::Destination, nullptr);
  FlowNode* bend = chain.node("bend", {50.0f, 50.0f}, NodeKind::EdgeRoute, chain.source());
  chain.node("E", {10.0f, 10.0f}, NodeKind::Destination, bend);
  EXPECT_EQ(chain.measure().crossings, 0u);
  chain.node("F", {100.0f, 50.0f}, NodeKind::Destination, bend);
  EXPECT_EQ(chain.measure().crossings, 1u);
}

TEST(QualityCheckerTest, ACrossingWithinTheWidthsOfASplitIsAJoin) {
  // Two strokes leave a split at (50, 50) from starts 0.6 units apart, each towards the other
  // side: they cross 1.46 units (13.6 pixels) from their starts.
  struct Case {
    float width;  // units; 1.5 is 14 pixels
    std::size_t crossings;
  };
  for (const Case c : {Case{0.0f, 1}, Case{0.5f, 1}, Case{1.5f, 0}}) {
    SCOPED_TRACE(c.width);
    HandScene h;
    h.width = c.width;
    h.node("top", {0.0f, 100.0f}, NodeKind::Destination, nullptr);
    FlowNode* split = h.node("split", {50.0f, 50.0f}, NodeKind::Cluster, h.source());
    const Vec2 upper{50.0f, 50.3f}, lower{50.0f, 49.7f};
    h.node("C1", {100.0f, 40.0f}, NodeKind::Destination, split, &upper);
    h.node("C2", {100.0f, 60.0f}, NodeKind::Destination, split, &lower);
    EXPECT_EQ(h.measure().crossings, c.crossings);
  }
}

TEST(QualityCheckerTest, CountsPlacesPassedCloselyButNotThoseAPieceEndsAt) {
  struct Case {
    float offset;  // of a place from the middle of a stroke, in units
    float width;
    std::size_t near;
  };
  // 2 pixels are 0.214 units; a width of 1 unit adds half of 9.36 pixels.
  const Case cases[] = {
      {0.1f, 0.0f, 1}, {0.25f, 0.0f, 0}, {0.6f, 1.0f, 1}, {0.8f, 1.0f, 0}, {0.0f, 0.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    HandScene h;
    h.width = c.width;
    FlowNode* far = h.node("far", {100.0f, 0.0f}, NodeKind::Destination, h.source());
    h.node("top", {0.0f, 100.0f}, NodeKind::Destination, far);
    h.node("passed", {50.0f, c.offset}, NodeKind::Destination, nullptr);
    // "far" is where one stroke ends and the next starts: never near either.
    EXPECT_EQ(h.measure().nearPlaces, c.near);
  }
}

struct MapMeasures {
  Measures clustered;
  Measures spiral;
};

MapMeasures measureBoth(const OpenedMap& clustered, const OpenedMap& spiral) {
  const auto measure = [](const OpenedMap& opened) {
    EXPECT_TRUE(opened.map) << (opened.error ? opened.error->toString() : "");
    if (!opened.map) return Measures{};
    const DataSet& data = opened.map->data;
    return measureScene(opened.scene, *data.source(), data.destinations());
  };
  return {measure(clustered), measure(spiral)};
}

const OpenOptions kClustered{};
const OpenOptions kSpiral({}, {}, {LayoutKind::Spiral, kDefaultSpiralAngle});

// The default layout as the issue measured it on the states map: 27 crossings, 7 near places.
TEST(QualityCheckerTest, AgreesWithTheIssuesMeasureOfTheClusteredStatesMap) {
  const OpenedMap opened = openMap(FLOWMAP_EXAMPLES_DIR "/us_states_from_CA.flm", kClustered);
  ASSERT_TRUE(opened.map);
  const Measures m =
      measureScene(opened.scene, *opened.map->data.source(), opened.map->data.destinations());
  EXPECT_EQ(m.crossings, 27u);
  EXPECT_EQ(m.nearPlaces, 7u);
}

class SpiralQuality : public ::testing::TestWithParam<const char*> {};

TEST_P(SpiralQuality, NoCrossingsAndAQuarterOfTheNearPlaces) {
  const std::string path = GetParam();
  const MapMeasures m = measureBoth(openMap(path, kClustered), openMap(path, kSpiral));
  EXPECT_EQ(m.spiral.crossings, 0u);
  EXPECT_LE(4 * m.spiral.nearPlaces, m.clustered.nearPlaces)
      << m.spiral.nearPlaces << " against " << m.clustered.nearPlaces;
}

INSTANTIATE_TEST_SUITE_P(Maps, SpiralQuality,
                         ::testing::Values(FLOWMAP_EXAMPLES_DIR "/edge_routing.flm",
                                           FLOWMAP_EXAMPLES_DIR "/us_states_from_CA.flm",
                                           FLOWMAP_EXAMPLES_DIR "/us_flights_from_ATL.flm",
                                           FLOWMAP_EXAMPLES_DIR "/world_refugees_from_SOM_2009.flm",
                                           FLOWMAP_BENCH_DATA_DIR "/ca_county_migration.flm"));

class SpiralQualityRandom : public ::testing::TestWithParam<int> {};

TEST_P(SpiralQualityRandom, NoCrossingsAndAQuarterOfTheNearPlaces) {
  const std::string text = bench::randomMap(GetParam(), 42, false);
  const MapMeasures m = measureBoth(openMapFromText(text, "random.flm", kClustered),
                                    openMapFromText(text, "random.flm", kSpiral));
  EXPECT_EQ(m.spiral.crossings, 0u);
  EXPECT_LE(4 * m.spiral.nearPlaces, m.clustered.nearPlaces)
      << m.spiral.nearPlaces << " against " << m.clustered.nearPlaces;
}

INSTANTIATE_TEST_SUITE_P(Destinations, SpiralQualityRandom, ::testing::Values(1000, 10000));

// One small map where it lies and moved far from the origin, where a float holds a pixel of it
// only in a few steps: no crossings either way.
TEST(SpiralQualityFar, NoCrossingsFarFromTheOrigin) {
  const int offsets[][2] = {{100, 20}, {-80, 60}, {30, -90}, {-50, -40}, {90, 90}};
  for (const double at : {0.0, 1e5, 1e7}) {
    SCOPED_TRACE(at);
    std::string text = "S, " + std::to_string(at) + ", " + std::to_string(at) + "\n";
    int flow = 10;
    for (const auto& [x, y] : offsets) {
      text += "D, " + std::to_string(at + x) + ", " + std::to_string(at + y) + ", " +
              std::to_string(flow += 10) + "\n";
    }
    const OpenedMap opened = openMapFromText(text, "far.flm", kSpiral);
    ASSERT_TRUE(opened.map);
    const DataSet& data = opened.map->data;
    EXPECT_EQ(measureScene(opened.scene, *data.source(), data.destinations()).crossings, 0u);
  }
}

}  // namespace
}  // namespace flowmap::quality

namespace flowmap::quality {
namespace {

// The county map with nearby places merged at 24 pixels of a fitted 1280 x 960 picture, and
// four times closer: the spiral tree over the groups still crosses nothing.
TEST(MergedSpiralQuality, NoCrossingsAtEitherZoom) {
  for (const float zoom : {1.0f, 0.25f}) {
    OpenOptions options({}, {}, LayoutChoice{LayoutKind::Spiral, kDefaultSpiralAngle});
    options.merge.emplace(OpenOptions::Merge{24.0f, [zoom](const LaidOutMap& places) {
                                               ViewState view;
                                               view.viewWidth = 1280;
                                               view.viewHeight = 960;
                                               view.zoom = zoom;
                                               centreOnExtents(view, places.data.minCorner(),
                                                               places.data.maxCorner());
                                               return view;
                                             }});
    const OpenedMap opened = openMap(FLOWMAP_BENCH_DATA_DIR "/ca_county_migration.flm", options);
    ASSERT_TRUE(opened.map);
    const Measures m =
        measureScene(opened.scene, *opened.map->data.source(), opened.map->data.destinations());
    EXPECT_EQ(m.crossings, 0u) << "zoom " << zoom << ", " << opened.map->data.destinations().size()
                               << " drawn";
  }
}

}  // namespace
}  // namespace flowmap::quality
