// The nested groups of nearby places: hand-checked rungs, and on random maps against a
// brute-force check of what every rung promises (centres apart, groups nested, nothing lost).
#include "layout/place_hierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace flowmap {
namespace {

std::vector<std::uint32_t> groupsAt(const PlaceHierarchy& h, int level) {
  std::uint32_t count = 0;
  return h.groupsAt(level, count);
}

TEST(PlaceHierarchyTest, TwoPlacesMergeJustInsideTheRadiusAndNotJustOutside) {
  const int level = -4;
  const double radius = PlaceHierarchy::levelRadius(level);
  struct Case {
    double apart;  // in radii
    std::uint32_t groups;
  };
  for (const Case c : {Case{0.99, 1}, Case{1.01, 2}}) {
    const std::vector<Vec2> positions{{0.0f, 0.0f}, {static_cast<float>(c.apart * radius), 0.0f}};
    const std::vector<float> flows{5.0f, 1.0f};
    const PlaceHierarchy h(positions, flows, 1.0f, 1.0f, 1.0f);
    std::uint32_t count = 0;
    const auto group = h.groupsAt(level, count);
    EXPECT_EQ(count, c.groups) << "apart " << c.apart;
    // A rung lower, the pair is 1.4 radii apart there: never merged.
    h.groupsAt(level - 1, count);
    EXPECT_EQ(count, 2u) << "apart " << c.apart;
  }
}

TEST(PlaceHierarchyTest, AChainMergesRungByRungRoundItsHeaviestLinks) {
  // Five places 0.6 radii apart on a line. A rung below (radius / sqrt 2) the first place takes
  // the second, and the third the fourth; at the radius the pair round the third takes the
  // fifth, but the first pair's centre stays 1.5 radii from it.
  const int level = -4;
  const float r = static_cast<float>(PlaceHierarchy::levelRadius(level));
  std::vector<Vec2> positions;
  for (int i = 0; i < 5; ++i) positions.push_back({0.6f * r * static_cast<float>(i), 0.0f});
  const std::vector<float> flows(5, 1.0f);
  const PlaceHierarchy h(positions, flows, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(groupsAt(h, level - 2), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(groupsAt(h, level - 1), (std::vector<std::uint32_t>{0, 0, 1, 1, 2}));
  EXPECT_EQ(groupsAt(h, level), (std::vector<std::uint32_t>{0, 0, 1, 1, 1}));
  EXPECT_EQ(groupsAt(h, PlaceHierarchy::kHighestLevel), (std::vector<std::uint32_t>(5, 0)));
}

TEST(PlaceHierarchyTest, PlacesAtOnePointAreOneGroupAtEveryRung) {
  const std::vector<Vec2> positions{{3.0f, 4.0f}, {9.0f, 4.0f}, {3.0f, 4.0f}, {3.0f, 4.0f}};
  const std::vector<float> flows{1.0f, 2.0f, 0.0f, -1.0f};
  const PlaceHierarchy h(positions, flows, 1.0f, 1.45f, 6.0f);
  EXPECT_EQ(groupsAt(h, PlaceHierarchy::kLowestLevel), (std::vector<std::uint32_t>{0, 1, 0, 0}));
  EXPECT_EQ(groupsAt(h, PlaceHierarchy::kHighestLevel), (std::vector<std::uint32_t>(4, 0)));
}

TEST(PlaceHierarchyTest, LevelForRoundsToTheNearestRung) {
  EXPECT_EQ(PlaceHierarchy::levelFor(1.0), 0);
  EXPECT_EQ(PlaceHierarchy::levelFor(0.5), -2);
  EXPECT_EQ(PlaceHierarchy::levelFor(0.5 * std::pow(2.0, 0.2)), -2);
  EXPECT_EQ(PlaceHierarchy::levelFor(0.5 * std::pow(2.0, 0.3)), -1);
  EXPECT_EQ(PlaceHierarchy::levelFor(1e-30), PlaceHierarchy::kLowestLevel);
  EXPECT_EQ(PlaceHierarchy::levelFor(0.0), PlaceHierarchy::kLowestLevel);
  EXPECT_EQ(PlaceHierarchy::levelFor(1e30), PlaceHierarchy::kHighestLevel);
}

// Every rung of a random map, clustered in places as real maps are, with stretched scales:
// each place in one group, groups unions of the groups a rung below, and no two groups'
// flow-weighted centres closer than the rung's radius, as the picture measures distance.
TEST(PlaceHierarchyTest, EveryRungKeepsItsPromisesOnRandomMaps) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::normal_distribution<float> near(0.0f, 0.01f);
    std::vector<Vec2> positions;
    std::vector<float> flows;
    for (int i = 0; i < 300; ++i) {
      const Vec2 p =
          i % 3 == 0 || positions.empty()
              ? Vec2{100.0f * unit(random), 60.0f * unit(random)}
              : Vec2{positions[static_cast<std::size_t>(i / 2)].x + 100.0f * near(random),
                     positions[static_cast<std::size_t>(i / 2)].y + 60.0f * near(random)};
      positions.push_back(p);
      flows.push_back(i % 17 == 0 ? 0.0f : std::floor(1000.0f * unit(random) * unit(random)));
    }
    const double sx = 1.0, sy = static_cast<double>(1.45f), span = 100.0;
    const PlaceHierarchy h(positions, flows, 1.0f, 1.45f, 100.0f);
    std::vector<std::uint32_t> below(positions.size());
    for (std::uint32_t i = 0; i < below.size(); ++i) below[i] = i;
    std::uint32_t belowCount = static_cast<std::uint32_t>(positions.size());
    for (int level = PlaceHierarchy::kLowestLevel; level <= PlaceHierarchy::kHighestLevel;
         ++level) {
      std::uint32_t count = 0;
      const std::vector<std::uint32_t> group = h.groupsAt(level, count);
      ASSERT_EQ(group.size(), positions.size());
      std::vector<double> w(count), wx(count), wy(count), n(count), x(count), y(count);
      std::vector<std::uint32_t> parentOf(belowCount, 0xffffffffu);
      for (std::size_t i = 0; i < group.size(); ++i) {
        ASSERT_LT(group[i], count);
        // Nested: everything in one group a rung below is in one group here.
        if (parentOf[below[i]] == 0xffffffffu) parentOf[below[i]] = group[i];
        ASSERT_EQ(parentOf[below[i]], group[i]) << "seed " << seed << " level " << level;
        const double f = flows[i] > 0.0f ? static_cast<double>(flows[i]) : 0.0;
        const auto px = static_cast<double>(positions[i].x);
        const auto py = static_cast<double>(positions[i].y);
        w[group[i]] += f;
        wx[group[i]] += f * px;
        wy[group[i]] += f * py;
        n[group[i]] += 1.0;
        x[group[i]] += px;
        y[group[i]] += py;
      }
      const double radius = PlaceHierarchy::levelRadius(level);
      for (std::uint32_t a = 0; a < count; ++a) {
        ASSERT_GT(n[a], 0.0) << "an empty group";
        const double ax = w[a] > 0 ? wx[a] / w[a] : x[a] / n[a];
        const double ay = w[a] > 0 ? wy[a] / w[a] : y[a] / n[a];
        for (std::uint32_t b = a + 1; b < count; ++b) {
          const double bx = w[b] > 0 ? wx[b] / w[b] : x[b] / n[b];
          const double by = w[b] > 0 ? wy[b] / w[b] : y[b] / n[b];
          const double d = std::hypot((ax - bx) / sx, (ay - by) / sy) / span;
          ASSERT_GE(d, radius * (1.0 - 1e-9)) << "seed " << seed << " level " << level;
        }
      }
      below = group;
      belowCount = count;
    }
    EXPECT_EQ(belowCount, 1u);
  }
}

}  // namespace
}  // namespace flowmap
