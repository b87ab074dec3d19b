// The spiral layout: the sweep on trees small enough to check by hand, the smoothing that may
// never make two pieces meet, the functions it computes with, and the whole layout on the
// awkward maps a file can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/json_writer.h"
#include "layout/portable_math.h"
#include "layout/segment_math.h"
#include "layout/spiral_layout.h"
#include "layout/spiral_smooth.h"
#include "layout/spiral_sweep.h"
#include "scene/scene.h"
#include "tests/core/segment_distance.h"

namespace flowmap {
namespace {

const double kTan25 = std::tan(25.0 * kPi / 180.0);

PolarPlace place(double rho, double phi, double flow = 1.0) {
  const double r = std::exp(rho);
  return {rho, phi, flow, r * std::cos(phi), r * std::sin(phi)};
}

SweepOptions exact() {
  SweepOptions options;
  options.tanAlpha = kTan25;
  return options;
}

// Where the spirals of a and b (b counter-clockwise of a by gap) meet, as the sweep's rule
// gives it: ln r = (ln ra + ln rb) / 2 - gap / (2 tan a), phi = phi_a + tan a * (ln ra - ln r).
struct Meeting {
  double rho, phi;
};
Meeting meeting(double rhoA, double phiA, double rhoB, double gap) {
  const double rho = (rhoA + rhoB) / 2.0 - gap / (2.0 * kTan25);
  return {rho, phiA + kTan25 * (rhoA - rho)};
}

TEST(SpiralSweepTest, TwoPlacesMeetWhereTheirSpiralsCross) {
  const SpiralTree tree = sweepSpiralTree({place(2.0, 0.0), place(2.0, kPi / 2)}, exact());
  ASSERT_EQ(tree.nodes.size(), 3u);
  const SpiralNode& join = tree.nodes[2];
  const Meeting m = meeting(2.0, 0.0, 2.0, kPi / 2);
  EXPECT_TRUE(join.join);
  EXPECT_NEAR(join.rho, m.rho, 1e-12);
  EXPECT_NEAR(join.phi, kPi / 4, 1e-12);
  EXPECT_EQ(join.children, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(tree.roots, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(join.parent, kSource);
  // Each path turns by its spiral's share of the gap, towards the other.
  EXPECT_EQ(tree.nodes[0].parent, 2);
  EXPECT_NEAR(tree.nodes[0].turn, kPi / 4, 1e-12);
  EXPECT_NEAR(tree.nodes[1].turn, -kPi / 4, 1e-12);
  EXPECT_DOUBLE_EQ(join.flow, 2.0);
}

TEST(SpiralSweepTest, APlaceInsideAnotherOnesSpiralRegionTakesIt) {
  // Outer A at ln r = 3, angle 0; inner B at ln r = 1. A's region at B's circle reaches
  // 2 tan a = 0.9326 either way.
  struct Case {
    double phiB;
    bool inside;
  };
  const Case cases[] = {{0.0, true}, {0.5, true}, {-0.9, true}, {0.94, false}, {-1.2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phiB);
    const SpiralTree tree = sweepSpiralTree({place(3.0, 0.0), place(1.0, c.phiB)}, exact());
    if (c.inside) {
      ASSERT_EQ(tree.nodes.size(), 2u);
      EXPECT_EQ(tree.nodes[0].parent, 1);
      EXPECT_NEAR(tree.nodes[0].turn, c.phiB, 1e-12);
      EXPECT_FALSE(tree.nodes[0].bent);
      EXPECT_EQ(tree.roots, (std::vector<std::int32_t>{1}));
    } else {
      // Outside: the two meet below B, where A's spiral reaches B's.
      ASSERT_EQ(tree.nodes.size(), 3u);
      EXPECT_EQ(tree.nodes[0].parent, 2);
      EXPECT_EQ(tree.nodes[1].parent, 2);
      const double gap = c.phiB > 0 ? c.phiB : -c.phiB;
      const Meeting m = c.phiB > 0 ? meeting(3.0, 0.0, 1.0, gap) : meeting(1.0, c.phiB, 3.0, gap);
      EXPECT_NEAR(tree.nodes[2].rho, m.rho, 1e-12);
      EXPECT_LT(tree.nodes[2].rho, 1.0);
    }
  }
}

TEST(SpiralSweepTest, TheWavefrontWrapsAroundMinusPi) {
  // A and B lie 0.2 apart across the negative x axis; C far from both.
  const SpiralTree tree =
      sweepSpiralTree({place(2.0, kPi - 0.1), place(2.0, -kPi + 0.1), place(2.0, 0.3)}, exact());
  ASSERT_EQ(tree.nodes.size(), 5u);
  const SpiralNode& first = tree.nodes[3];
  EXPECT_EQ(first.children, (std::vector<std::int32_t>{0, 1}));
  const Meeting m = meeting(2.0, kPi - 0.1, 2.0, 0.2);
  EXPECT_NEAR(first.rho, m.rho, 1e-12);
  EXPECT_NEAR(std::fabs(first.phi), kPi, 1e-12) << "on the axis, whichever side";
  EXPECT_NEAR(tree.nodes[0].turn, 0.1, 1e-12);
  EXPECT_NEAR(tree.nodes[1].turn, -0.1, 1e-12);
  // Then C and that join: the nearer way round is from C counter-clockwise, pi - 0.3.
  const SpiralNode& last = tree.nodes[4];
  EXPECT_EQ(last.children, (std::vector<std::int32_t>{2, 3}));
  const Meeting n = meeting(2.0, 0.3, first.rho, kPi - 0.3);
  EXPECT_NEAR(last.rho, n.rho, 1e-12);
  EXPECT_NEAR(last.phi, n.phi, 1e-12);
  EXPECT_EQ(tree.roots, (std::vector<std::int32_t>{4}));
}

TEST(SpiralSweepTest, PlacesAtOnePointOnOneRayOrAtTheSource) {
  // Two at one point: the one read second takes the first, straight.
  SpiralTree tree = sweepSpiralTree({place(2.0, 1.0), place(2.0, 1.0)}, exact());
  ASSERT_EQ(tree.nodes.size(), 2u);
  EXPECT_EQ(tree.nodes[0].parent, 1);
  EXPECT_EQ(tree.nodes[0].turn, 0.0);
  EXPECT_EQ(tree.roots, (std::vector<std::int32_t>{1}));

  // On one ray: each nearer place takes the one beyond it.
  tree = sweepSpiralTree({place(1.0, -2.0), place(3.0, -2.0), place(2.0, -2.0)}, exact());
  ASSERT_EQ(tree.nodes.size(), 3u);
  EXPECT_EQ(tree.nodes[1].parent, 2);
  EXPECT_EQ(tree.nodes[2].parent, 0);
  EXPECT_EQ(tree.roots, (std::vector<std::int32_t>{0}));

  // At the source: straight under it, first; the others as without it.
  const double atSource = -std::numeric_limits<double>::infinity();
  tree = sweepSpiralTree({place(2.0, 0.5), {atSource, 0.0, 1.0, 0.0, 0.0}}, exact());
  ASSERT_EQ(tree.nodes.size(), 2u);
  EXPECT_EQ(tree.roots, (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(tree.nodes[1].parent, kSource);
  EXPECT_EQ(tree.nodes[0].parent, kSource);

  // A single place goes straight to the source.
  tree = sweepSpiralTree({place(0.0, 2.0)}, exact());
  EXPECT_EQ(tree.roots, (std::vector<std::int32_t>{0}));
}

TEST(SpiralSweepTest, TiesOnOneCircleGiveOneBinaryTreeEveryTime) {
  const std::vector<PolarPlace> places = {place(2.0, 0.0), place(2.0, 2 * kPi / 3),
                                          place(2.0, -2 * kPi / 3)};
  const SpiralTree tree = sweepSpiralTree(places, exact());
  ASSERT_EQ(tree.nodes.size(), 5u);
  ASSERT_EQ(tree.roots.size(), 1u);
  for (std::size_t i = 3; i < 5; ++i) {
    EXPECT_TRUE(tree.nodes[i].join);
    EXPECT_EQ(tree.nodes[i].children.size(), 2u);
  }
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(tree.nodes[i].parent, kSource);
  const SpiralTree again = sweepSpiralTree(places, exact());
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    EXPECT_EQ(again.nodes[i].parent, tree.nodes[i].parent);
    EXPECT_EQ(again.nodes[i].rho, tree.nodes[i].rho);
    EXPECT_EQ(again.nodes[i].phi, tree.nodes[i].phi);
  }
}

TEST(SpiralSweepTest, APlaceNearAnotherOnesRegionTakesItAlongTheCircle) {
  // B lies 0.01 radians beyond A's region on its circle, e^1.999 * 0.01 = 0.07 away.
  const double spiral = kTan25 * 0.001;
  std::vector<PolarPlace> places = {place(2.0, 0.0), place(1.999, spiral + 0.01)};
  SweepOptions options = exact();
  EXPECT_EQ(sweepSpiralTree(places, options).nodes.size(), 3u) << "without a gap, a join";

  options.gap = 0.1;
  SpiralTree tree = sweepSpiralTree(places, options);
  ASSERT_EQ(tree.nodes.size(), 2u);
  const SpiralNode& a = tree.nodes[0];
  EXPECT_EQ(a.parent, 1);
  EXPECT_TRUE(a.bent);
  EXPECT_NEAR(a.bend, spiral, 1e-15) << "down A's spiral to B's circle";
  EXPECT_NEAR(a.turn, spiral + 0.01, 1e-15) << "then along the circle to B";

  // Not when the arc would pass a third place closely, even one that comes later.
  places.push_back(place(1.9985, spiral + 0.005));
  tree = sweepSpiralTree(places, options);
  EXPECT_NE(tree.nodes[0].parent, 1);
}

TEST(PortableMathTest, AgreesWithTheLibraryToAFewUnitsInTheLastPlace) {
  for (const double x : {1e-300, 1e-9, 0.3, 0.70710678, 1.0, 1.5, 2.0, 7.389, 1e9, 1e300}) {
    EXPECT_NEAR(portableLog(x), std::log(x), 4e-16 * std::max(1.0, std::fabs(std::log(x)))) << x;
  }
  for (const double x : {-700.0, -20.0, -1.0, -1e-9, 0.0, 0.34, 1.0, 3.7, 50.0, 700.0}) {
    EXPECT_NEAR(portableExp(x) / std::exp(x), 1.0, 4e-16) << x;
  }
  EXPECT_EQ(portableExp(-800.0), 0.0);
  for (double a = -4.0 * kPi; a <= 4.0 * kPi; a += 0.173) {
    double s = 0.0, c = 0.0;
    portableSinCos(a, s, c);
    EXPECT_NEAR(s, std::sin(a), 1e-15) << a;
    EXPECT_NEAR(c, std::cos(a), 1e-15) << a;
  }
  for (double a = -kPi; a <= kPi; a += 0.0917) {
    for (const double r : {1e-8, 1.0, 1e8}) {
      const double y = r * std::sin(a), x = r * std::cos(a);
      EXPECT_NEAR(portableAtan2(y, x), std::atan2(y, x), 1e-15) << a;
    }
  }
  EXPECT_EQ(portableAtan2(0.0, 0.0), 0.0);
  EXPECT_NEAR(portableAtan2(0.0, -1.0), kPi, 1e-16);
}

// The quick test that sets side-by-side pieces aside must never set aside a pair that the
// exact distance, computed from the same points, finds no farther apart: near misses at any
// scale and far from the origin, where rounding is largest against the gap.
TEST(SegmentMathTest, TellingPiecesApartByTheirLinesNeverMissesANearerPair) {
  using spiral::Point;
  const auto distance = testing::segmentDistance;
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int apart = 0;
  for (const double scale : {1e-7, 1e-3, 1.0, 1e4}) {
    for (const double offset : {0.0, 1e3, 1e7}) {
      for (int k = 0; k < 4000; ++k) {
        const Point base{offset + scale * unit(random), scale * unit(random)};
        const auto near = [&](double spread) {
          return Point{base.x + spread * scale * unit(random),
                       base.y + spread * scale * unit(random)};
        };
        const Point a = near(1.0), b = near(1.0);
        // Mostly the other piece side by side with the first, a little off its line.
        Point c = near(1.0), d = near(1.0);
        if (k % 4 != 0) {
          const double lift = scale * std::pow(10.0, -6.0 * std::fabs(unit(random)));
          const double ex = b.x - a.x, ey = b.y - a.y;
          const double length = std::hypot(ex, ey);
          c = {a.x - ey / length * lift + 0.3 * ex, a.y + ex / length * lift + 0.3 * ey};
          d = {c.x + 0.5 * ex, c.y + 0.5 * ey};
        }
        const double exact = distance(a, b, c, d);
        for (const double asked : {exact, exact * (1.0 - 1e-12), exact * 0.999, exact * 0.5}) {
          const double largest =
              std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y),
                        std::fabs(c.x), std::fabs(c.y), std::fabs(d.x), std::fabs(d.y)});
          if (!spiral::apartByLines(a, b, c, d, asked, largest)) continue;
          ++apart;
          EXPECT_GT(exact, asked) << scale << " " << offset << " " << k;
        }
      }
    }
  }
  // Side by side and well apart is told so, or the test would ask nothing.
  EXPECT_TRUE(spiral::apartByLines({0, 0}, {1, 0}, {0.2, 0.1}, {0.9, 0.2}, 0.05, 1.0));
  EXPECT_FALSE(spiral::apartByLines({0, 0}, {1, 0}, {0.2, 0.1}, {0.9, 0.2}, 0.1, 1.0));
  EXPECT_FALSE(spiral::apartByLines({0, 0}, {1, 0}, {0.5, -1}, {0.5, 1}, 0.0, 1.0));  // crossing
  // A piece of no length, half a unit from the other.
  EXPECT_TRUE(spiral::apartByLines({0, 0}, {0, 0}, {0.5, -1}, {0.5, 1}, 0.4, 1.0));
  EXPECT_FALSE(spiral::apartByLines({0, 0}, {0, 0}, {0.5, -1}, {0.5, 1}, 0.6, 1.0));
  EXPECT_GT(apart, 1000);
}

// A tree of points: the source, places and free points, each with its parent.
struct TreeBuilder {
  PathTree paths;
  TreeBuilder() { paths.add(0.0, 0.0, -1, PathTree::Kind::Source, 1.0, 0.1); }
  std::int32_t add(double x, double y, std::int32_t parent, PathTree::Kind kind) {
    return paths.add(x, y, parent, kind, 1.0, 0.01);
  }
};

TEST(SpiralSmoothTest, AFreePointStopsShortOfAPieceItWouldCross) {
  // The free point's smooth place is (1, 0), midway between its neighbours, on the far side
  // of a fixed piece at y = 1 between two places, which hang from the source inside the
  // triangle the free point's pieces make.
  TreeBuilder t;
  const auto place = PathTree::Kind::Place;
  const std::int32_t free = t.add(1.0, 2.0, 0, PathTree::Kind::Route);
  t.add(2.0, 0.0, free, place);
  const std::int32_t low = t.add(1.0, 0.5, 0, place);
  const std::int32_t left = t.add(0.8, 1.0, low, place);
  t.add(1.2, 1.0, left, place);
  SmoothOptions options;
  options.reach = 0.5;
  options.iterations = 50;
  ASSERT_EQ(countSegmentCrossings(t.paths), 0u);
  ASSERT_TRUE(smoothPaths(t.paths, options));
  EXPECT_EQ(countSegmentCrossings(t.paths), 0u);
  EXPECT_LT(t.paths.y[free], 1.5) << "it did move towards its smooth place";
  EXPECT_GT(t.paths.y[free], 1.0) << "but not through the piece in the way";
  EXPECT_NEAR(t.paths.x[free], 1.0, 1e-9);
}

TEST(SpiralSmoothTest, SmoothingNeverMakesPiecesMeetOnRandomMaps) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    std::string text = "S, 0, 0\n";
    for (int i = 0; i < 300; ++i) {
      text += "D, " + std::to_string(coordinate(rng)) + ", " + std::to_string(coordinate(rng)) +
              ", " + std::to_string(1 + rng() % 100) + "\n";
    }
    DataSet data;
    ASSERT_FALSE(data.loadFromText(text, "random.flm"));
    // The layout's own pieces, before and after: traced from the finished tree, whose
    // points are the smoothed ones.
    FlowNode* root = layoutSpiral(data, SpiralOptions{});
    ASSERT_NE(root, nullptr);
    PathTree paths;
    std::vector<std::pair<const FlowNode*, std::int32_t>> stack{{root, -1}};
    while (!stack.empty()) {
      const auto [node, parent] = stack.back();
      stack.pop_back();
      const bool fixed = node->kind == NodeKind::Source || node->kind == NodeKind::Destination;
      const std::int32_t self =
          paths.add(static_cast<double>(node->position.x), static_cast<double>(node->position.y),
                    parent, fixed ? PathTree::Kind::Place : PathTree::Kind::Route, 1.0, 0.0);
      for (const FlowNode* child : node->children) stack.push_back({child, self});
    }
    EXPECT_EQ(countSegmentCrossings(paths), 0u) << seed;
    SmoothOptions options;
    options.reach = 2.0;
    options.iterations = 40;
    ASSERT_TRUE(smoothPaths(paths, options));
    EXPECT_EQ(countSegmentCrossings(paths), 0u) << seed;
  }
}

DataSet loaded(const std::string& text) {
  DataSet data;
  const auto error = data.loadFromText(text, "test.flm");
  EXPECT_FALSE(error) << (error ? error->toString() : "");
  return data;
}

std::string treeJson(const std::string& text, const SpiralOptions& options = {}) {
  DataSet data = loaded(text);
  const FlowNode* root = layoutSpiral(data, options);
  std::string json;
  EXPECT_FALSE(writeLayoutJson(json, data, root, Scene{}));
  return json;
}

// Every destination reached exactly once, below the source, at its own position.
void expectEveryPlaceOnce(const DataSet& data, const FlowNode* root) {
  std::vector<const FlowNode*> seen;
  for (const FlowNode* node : root->descendants()) {
    EXPECT_TRUE(std::isfinite(node->position.x) && std::isfinite(node->position.y));
    if (node->kind == NodeKind::Destination) seen.push_back(node);
  }
  std::vector<FlowNode*> destinations = data.destinations();
  ASSERT_EQ(seen.size(), destinations.size());
  std::sort(seen.begin(), seen.end());
  std::sort(destinations.begin(), destinations.end());
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), destinations.begin()));
}

TEST(SpiralLayoutTest, AwkwardMapsGiveATreeOfEveryPlace) {
  const char* const maps[] = {
      "S, 0, 0\nA, 10, 5, 3\n",                                      // one destination
      "S, 0, 0\nA, 0, 0, 1\nB, 0, 0, 2\n",                           // all at the source
      "S, 0, 0\nA, 3, 3, 1\nB, 3, 3, 2\nC, 3, 3, 3\nD, -4, 1, 1\n",  // one point
      "S, 0, 0\nA, 1, 2, 1\nB, 2, 4, 1\nC, 3, 6, 1\n",               // one ray
      "S, 0, 0\nA, 5, 0, 0\nB, 0, 5, -2\nC, -5, 0, 0\n",             // flows zero and below
      "S, 0, 0\nA, 5, 0, 0\nB, 0, 5, 0\n",                           // no flow at all
      "S, 1, 1\n",                                                   // no destination
  };
  for (const char* text : maps) {
    SCOPED_TRACE(text);
    DataSet data = loaded(text);
    const FlowNode* root = layoutSpiral(data, SpiralOptions{});
    ASSERT_EQ(root, data.source());
    expectEveryPlaceOnce(data, root);
  }
  // A single destination: straight, its points along the edge on the line to it.
  DataSet one = loaded(maps[0]);
  const FlowNode* root = layoutSpiral(one, SpiralOptions{});
  for (const FlowNode* node : root->descendants()) {
    EXPECT_NE(node->kind, NodeKind::Cluster);
    EXPECT_NEAR(node->position.x * 5.0f - node->position.y * 10.0f, 0.0f, 1e-3f);
  }
  // On one ray each destination hangs under the one before it.
  DataSet ray = loaded(maps[3]);
  layoutSpiral(ray, SpiralOptions{});
  const std::vector<FlowNode*> d = ray.destinations();
  const auto placeAbove = [](const FlowNode* node) {
    while (node->parent->kind == NodeKind::EdgeRoute) node = node->parent;
    return node->parent;
  };
  EXPECT_EQ(placeAbove(d[2]), d[1]);
  EXPECT_EQ(placeAbove(d[1]), d[0]);
}

TEST(SpiralLayoutTest, TheRoutingSwitchChangesNothing) {
  const std::string map = "S, 0, 10\nA, -1, 5.2, 10\nB, 1, 4.8, 10\nC, 0.5, 0, 30\n";
  std::string withSwitch = treeJson("e1\n" + map);
  const std::string without = treeJson(map);
  ASSERT_EQ(withSwitch.rfind("{\"edgeRouting\":true", 0), 0u);
  withSwitch.replace(0, 19, "{\"edgeRouting\":false");
  EXPECT_EQ(withSwitch, without);
}

TEST(SpiralLayoutTest, TheSameTreeEveryRunAndOnAnyNumberOfThreads) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
  std::string spread = "S, 50, 50\n";
  for (int i = 0; i < 3000; ++i) {
    spread += "D, " + std::to_string(coordinate(rng)) + ", " + std::to_string(coordinate(rng)) +
              ", " + std::to_string(1 + rng() % 1000) + "\n";
  }
  // Places on a circle 0.1 across through the source, under strokes 1.5 wide: nearly every
  // curve meets its neighbours, and the threads share out edges that each look for their first
  // meeting.
  std::string crowded = "S, 0, 0\n";
  for (int i = 0; i < 300; ++i) {
    const double turn = 2.0 * kPi * (i + 0.5) / 300.0;
    char line[80];
    std::snprintf(line, sizeof line, "D, %.9g, %.9g, %d\n", 0.05 * std::cos(turn) - 0.05,
                  0.05 * std::sin(turn), 1 + i % 7);
    crowded += line;
  }
  for (const std::string& map : {spread, crowded}) {
    SCOPED_TRACE(map.substr(0, 40));
    SpiralOptions options;
    options.threads = 1;
    const std::string one = treeJson(map, options);
    EXPECT_EQ(treeJson(map, options), one);
    options.threads = 3;
    EXPECT_EQ(treeJson(map, options), one);
    options.threads = 0;
    EXPECT_EQ(treeJson(map, options), one);
    // The angle and the widths shape the tree.
    options.angleDegrees = 35.0f;
    EXPECT_NE(treeJson(map, options), one);
  }
}

// An edge's second look for a curve its own meets compares the two drawn curves, so the other
// must have been drawn. On this map (10,000 places at random, the bench's map of seed 27) one
// edge may meet another whose own first look, along its chord, never came near the first.
TEST(SpiralLayoutTest, EveryCurveComparedHasBeenDrawn) {
  std::mt19937 rng(27);
  std::uniform_real_distribution<float> coordinate(0.0f, 1000.0f);
  const auto number = [](float v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  };
  std::string text = "Source, 500, 500\n";
  for (int i = 0; i < 10000; ++i) {
    text.append("P, ").append(number(coordinate(rng)));
    text.append(", ").append(number(coordinate(rng)));
    text.append(", ").append(std::to_string(1 + rng() % 1000)).append("\n");
  }
  DataSet data = loaded(text);
  const FlowNode* root = layoutSpiral(data, SpiralOptions{});
  ASSERT_EQ(root, data.source());
  expectEveryPlaceOnce(data, root);
}

// The laid-out tree in pre-order: each node's kind, its parent's place in the list and its
// position relative to the source.
struct LaidOutNode {
  NodeKind kind;
  std::size_t parent;
  double x, y;
};
std::vector<LaidOutNode> laidOut(const std::string& text, const SpiralOptions& options) {
  DataSet data = loaded(text);
  const FlowNode* root = layoutSpiral(data, options);
  EXPECT_NE(root, nullptr);
  std::vector<LaidOutNode> nodes;
  if (root == nullptr) return nodes;
  const auto relative = [&](const FlowNode* node, std::size_t parent) {
    nodes.push_back(
        {node->kind, parent,
         static_cast<double>(node->position.x) - static_cast<double>(root->position.x),
         static_cast<double>(node->position.y) - static_cast<double>(root->position.y)});
  };
  std::vector<std::pair<const FlowNode*, std::size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    const std::size_t self = nodes.size();
    relative(node, parent);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      stack.push_back({*it, self});
    }
  }
  return nodes;
}

// A map as text whose coordinates read back as exactly the floats given.
std::string mapText(float sourceX, float sourceY, const std::vector<std::array<float, 3>>& places) {
  char line[96];
  std::snprintf(line, sizeof line, "S, %.9g, %.9g\n", static_cast<double>(sourceX),
                static_cast<double>(sourceY));
  std::string text = line;
  for (const auto& [x, y, flow] : places) {
    std::snprintf(line, sizeof line, "D, %.9g, %.9g, %.9g\n", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(flow));
    text += line;
  }
  return text;
}

// Stops around a town hall, in degrees: 0.1 across.
std::vector<std::array<float, 3>> cityStops(float x, float y) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dx(-0.05f, 0.05f), dy(-0.04f, 0.04f);
  std::vector<std::array<float, 3>> stops;
  for (int i = 0; i < 200; ++i) {
    const float px = x + dx(rng);
    const float py = y + dy(rng);
    stops.push_back({px, py, static_cast<float>(1 + rng() % 500)});
  }
  return stops;
}

TEST(SpiralLayoutTest, ScalingTheMapAndTheWidthsScalesTheTree) {
  // A power of two, so every coordinate and width scales exactly.
  const float factor = 1024.0f;
  std::vector<std::array<float, 3>> stops = cityStops(-3.7f, 40.4f);
  SpiralOptions options;
  options.minWidth = 0.00002f;
  options.maxWidth = 0.0015f;
  const std::vector<LaidOutNode> city = laidOut(mapText(-3.7f, 40.4f, stops), options);
  for (auto& stop : stops) {
    stop[0] *= factor;
    stop[1] *= factor;
  }
  options.minWidth *= factor;
  options.maxWidth *= factor;
  const std::vector<LaidOutNode> scaled =
      laidOut(mapText(-3.7f * factor, 40.4f * factor, stops), options);
  // A tenth of a pixel: the positions are rounded to floats at 40 degrees.
  const double tolerance = 1e-5;
  ASSERT_EQ(city.size(), scaled.size());
  EXPECT_LT(city.size(), 20 * stops.size());
  for (std::size_t i = 0; i < city.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(city[i].kind, scaled[i].kind);
    EXPECT_EQ(city[i].parent, scaled[i].parent);
    EXPECT_NEAR(city[i].x, scaled[i].x / static_cast<double>(factor), tolerance);
    EXPECT_NEAR(city[i].y, scaled[i].y / static_cast<double>(factor), tolerance);
  }
}

TEST(SpiralLayoutTest, MovingTheMapMovesTheTree) {
  // Coordinates in steps of 1/1024, exact at both places, and the map 100 wide: floats
  // still hold far more than a pixel of it at the far one.
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> step(-51200, 51200);
  std::vector<std::array<float, 3>> near;
  for (int i = 0; i < 100; ++i) {
    near.push_back({static_cast<float>(step(rng)) / 1024.0f,
                    static_cast<float>(step(rng)) / 1024.0f, static_cast<float>(1 + i % 17)});
  }
  std::vector<std::array<float, 3>> far = near;
  const float shiftX = 3000.0f, shiftY = -1000.0f;
  for (auto& place : far) {
    place[0] += shiftX;
    place[1] += shiftY;
  }
  const std::vector<LaidOutNode> a = laidOut(mapText(0.0f, 0.0f, near), {});
  const std::vector<LaidOutNode> b = laidOut(mapText(shiftX, shiftY, far), {});
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].kind, b[i].kind);
    EXPECT_EQ(a[i].parent, b[i].parent);
    // Rounded once, to the floats where the far tree lies.
    EXPECT_NEAR(a[i].x, b[i].x, 2e-4);
    EXPECT_NEAR(a[i].y, b[i].y, 2e-4);
  }
}

TEST(SpiralLayoutTest, PlacesOnOneRayCloseTogether) {
  // 300 places 0.0001 apart with the default widths, strokes far wider than the map.
  std::string text = "S, 0, 0\n";
  for (int i = 1; i <= 300; ++i) {
    text += "D, " + std::to_string(0.0001 * i) + ", 0, " + std::to_string(1 + i % 7) + "\n";
  }
  DataSet data = loaded(text);
  const FlowNode* root = layoutSpiral(data, SpiralOptions{});
  ASSERT_EQ(root, data.source());
  expectEveryPlaceOnce(data, root);
  // Splitting curves that cannot part would multiply the nodes round after round.
  EXPECT_LT(root->descendants().size(), 20u * 300u);
}

TEST(SpiralLayoutTest, AStopAtAnyStageGivesNoTree) {
  for (const LoadStage stop : {LoadStage::Clustering, LoadStage::Routing}) {
    DataSet data = loaded("S, 0, 0\nA, 10, 0, 5\nB, 0, 10, 3\nC, -10, -4, 2\n");
    std::vector<LoadStage> seen;
    const FlowNode* root = layoutSpiral(data, SpiralOptions{}, [&](LoadStage stage, double) {
      seen.push_back(stage);
      return stage != stop;
    });
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(seen.back(), stop);
  }
}

}  // namespace
}  // namespace flowmap
