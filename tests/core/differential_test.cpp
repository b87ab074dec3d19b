// The real passes against the literal reference in tests/reference, on generated maps that
// stress the tie rules: grids, duplicate positions, rings around the source, chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "data/data_set.h"
#include "export/json_writer.h"
#include "layout/cluster_tree.h"
#include "layout/passes.h"
#include "layout/pipeline.h"
#include "tests/reference/literal_layout.h"

namespace flowmap {
namespace {

// The source's flow is never written; only destinations carry one.
struct Place {
  float x, y, flow;
};

// std::to_chars without a precision writes the shortest text that reads back as the same float, so
// the loaded map holds exactly the generated coordinates.
std::string number(float v) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// With routing on, the text starts with an "e1" line, otherwise with a comment line; destinations
// are named D0, D1, … in generation order.
std::string flmText(Place source, const std::vector<Place>& places, bool routing) {
  std::string text = routing ? "e1\n" : "# no routing\n";
  text += "Src, " + number(source.x) + ", " + number(source.y) + "\n";
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    text.append("D").append(std::to_string(i)).append(", ").append(number(p.x)).append(", ");
    text.append(number(p.y)).append(", ").append(number(p.flow)).append("\n");
  }
  return text;
}

// Both layouts go through the same loader and JSON writer with a default Scene, so any difference
// comes from the passes alone. A load failure records a test failure and returns an empty string.
std::string layoutJson(const std::string& text, bool literal) {
  DataSet data;
  const auto error = data.loadFromText(text, "generated.flm");
  EXPECT_FALSE(error);
  if (error) return {};
  FlowNode* root = literal ? reference::layoutDataSet(data) : layoutDataSet(data);
  std::string json;
  EXPECT_FALSE(writeLayoutJson(json, data, root, Scene{}));
  return json;
}

using Generator = std::function<std::vector<Place>(std::mt19937&, int n, Place& source)>;

float uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}
// Whole numbers from 1 to 1000, each held exactly in a float.
float flowOf(std::mt19937& rng) {
  return static_cast<float>(1 + rng() % 1000);
}

// Each generator sets the source and returns n places, drawing only from the given engine, so one
// seed always yields one map.
const std::pair<const char*, Generator> kGenerators[] = {
    {"uniform",
     [](std::mt19937& rng, int n, Place& source) {
       source = {uniform(rng, 0, 100), uniform(rng, 0, 100), 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i)
         out.push_back({uniform(rng, 0, 100), uniform(rng, 0, 100), flowOf(rng)});
       return out;
     }},
    {"grid ties",
     [](std::mt19937& rng, int n, Place& source) {
       // Places lie on multiples of 3 from 0 to 33 and the source on whole numbers up to 11,
       // giving many equal distances and shared positions.
       source = {static_cast<float>(rng() % 12), static_cast<float>(rng() % 12), 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         out.push_back(
             {static_cast<float>(rng() % 12) * 3, static_cast<float>(rng() % 12) * 3, flowOf(rng)});
       }
       return out;
     }},
    {"duplicates",
     [](std::mt19937& rng, int n, Place& source) {
       source = {5, 5, 0};
       // One of the five spots is the source's own position.
       const Place spots[] = {{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {0, 10, 0}, {7.5f, 2.5f, 0}};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         Place p = spots[rng() % 5];
         p.flow = flowOf(rng);
         out.push_back(p);
       }
       return out;
     }},
    {"ring",
     [](std::mt19937& rng, int n, Place& source) {
       source = {0, 0, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         // Angle 2π·i/n with radii of 20, 21 or 22, so many places are equally far from the
         // source.
         const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
         const float radius = 20.0f + static_cast<float>(rng() % 3);
         out.push_back({radius * std::cos(angle), radius * std::sin(angle), flowOf(rng)});
       }
       return out;
     }},
    {"chain",
     [](std::mt19937& rng, int n, Place& source) {
       source = {-3, 0.5f, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         const auto k = static_cast<float>(i);
         // x runs over the triangular numbers 0, 1, 3, 6, 10…, so each gap is one wider than the
         // last; for k = 3, x is 6.
         out.push_back({k * (k + 1) * 0.5f, static_cast<float>(rng() % 2), flowOf(rng)});
       }
       return out;
     }},
    {"ring of clusters",
     [](std::mt19937& rng, int n, Place& source) {
       // Tight groups around the source: many enclosing merges and a root with many
       // children whose edges cross each other's boxes.
       source = {0, 0, 0};
       std::vector<Place> out;
       // At least three groups; for n = 20 there are 5, and places i and i + 5 share an angle
       // before their ±1 jitter.
       const int groups = std::max(3, n / 4);
       for (int i = 0; i < n; ++i) {
         const float angle =
             6.2831853f * static_cast<float>(i % groups) / static_cast<float>(groups);
         const float radius = 30.0f + static_cast<float>(rng() % 40);
         out.push_back({radius * std::cos(angle) + uniform(rng, -1, 1),
                        radius * std::sin(angle) + uniform(rng, -1, 1), flowOf(rng)});
       }
       return out;
     }},
    {"crowd at the source",
     [](std::mt19937& rng, int n, Place& source) {
       // Most merges near the source enclose it; the root ends with many children.
       source = {0, 0, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         // Every third place lies within 40 of the source, the rest within 3.
         const float r = i % 3 == 0 ? 40.0f : 3.0f;
         out.push_back({uniform(rng, -r, r), uniform(rng, -r, r), flowOf(rng)});
       }
       return out;
     }},
    {"far out",
     [](std::mt19937& rng, int n, Place& source) {
       // At the edge of the coordinate range, where squares come near the float maximum.
       source = {0, 0, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         // Every fifth place spreads over ±1e18, the others over ±50.
         const float scale = i % 5 == 0 ? 1e18f : 50.0f;
         out.push_back({uniform(rng, -scale, scale), uniform(rng, -scale, scale), flowOf(rng)});
       }
       return out;
     }},
    {"at the reader's limit",
     [](std::mt19937& rng, int n, Place& source) {
       // The largest coordinates a file may hold: half the places on a coarse grid over the
       // accepted square, its corners included and many spots shared, the rest anywhere in it.
       const float spots[] = {-1e18f, -0.5e18f, 0.0f, 0.5e18f, 1e18f};
       // Even indices take both coordinates from the five grid spots, odd ones both from anywhere
       // in the square.
       auto coordinate = [&](int i) {
         return i % 2 == 0 ? spots[rng() % 5] : uniform(rng, -1e18f, 1e18f);
       };
       source = {spots[rng() % 5], spots[rng() % 5], 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         const float x = coordinate(i);
         out.push_back({x, coordinate(i), flowOf(rng)});
       }
       return out;
     }},
    {"zero and negative flows",
     [](std::mt19937& rng, int n, Place& source) {
       source = {50, 50, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         // Flows are 0 in half the draws, −2 in a quarter and 5 in a quarter.
         const float flows[] = {0.0f, 0.0f, -2.0f, 5.0f};
         out.push_back({uniform(rng, 0, 100), uniform(rng, 0, 100), flows[rng() % 4]});
       }
       return out;
     }},
};

// Ten generators, six seeds and both routing settings give 120 comparisons.
TEST(DifferentialTest, LayoutMatchesTheLiteralPassesBitForBit) {
  for (const auto& [name, generate] : kGenerators) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      std::mt19937 rng(seed * 7919u);
      // The first draw picks n, from 2 to 151, and the generator continues from the same engine.
      const int n = 2 + static_cast<int>(rng() % 150);
      Place source{};
      const std::vector<Place> places = generate(rng, n, source);
      for (bool routing : {false, true}) {
        const std::string text = flmText(source, places, routing);
        // The first mismatch stops the test, with its message naming generator, seed, size and
        // routing.
        ASSERT_EQ(layoutJson(text, false), layoutJson(text, true))
            << name << " seed " << seed << " n " << n << " routing " << routing;
      }
    }
  }
}

// An unknown name throws std::invalid_argument, which googletest reports as a failure of the
// calling test.
const Generator& generatorNamed(const std::string& name) {
  for (const auto& [n, generate] : kGenerators) {
    if (name == n) return generate;
  }
  throw std::invalid_argument(name);
}

// A few maps of some thousands of destinations; the reference is cubic, so only a few.
TEST(DifferentialTest, LargeMapsMatchTheLiteralPasses) {
  const struct {
    const char* generator;
    int n;
    unsigned seed;
  } cases[] = {
      {"uniform", 1500, 11},
      {"grid ties", 1000, 12},
      {"duplicates", 200, 13},
      {"ring", 1200, 14},
      {"chain", 1000, 15},
      {"ring of clusters", 1200, 16},
      {"crowd at the source", 300, 18},
      {"crowd at the source", 1000, 19},
      {"at the reader's limit", 600, 20},
      {"zero and negative flows", 1000, 17},
  };
  // Each case seeds the engine with its own number and always lays out with routing on.
  for (const auto& c : cases) {
    std::mt19937 rng(c.seed);
    Place source{};
    const std::vector<Place> places = generatorNamed(c.generator)(rng, c.n, source);
    const std::string text = flmText(source, places, true);
    EXPECT_EQ(layoutJson(text, false), layoutJson(text, true)) << c.generator << " n " << c.n;
  }
}

TEST(DifferentialTest, RealMapsMatchTheLiteralPasses) {
  for (const char* file : {"/us_states_from_CA.flm", "/world_refugees_from_SOM_2009.flm",
                           "/us_flights_from_ATL.flm"}) {
    // Opening at the end lets tellg give the file's size before the whole content is read.
    std::ifstream in(std::string(FLOWMAP_EXAMPLES_DIR) + file, std::ios::binary | std::ios::ate);
    std::string content(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_FALSE(content.empty()) << file;
    // Each example is laid out as stored and again with an "e1" line in front.
    for (const char* routing : {"", "e1\n"}) {
      const std::string text = routing + content;
      EXPECT_EQ(layoutJson(text, false), layoutJson(text, true)) << file << " " << routing;
    }
  }
}

// Squared distances 9000064 and 9000065 share one single-precision root. Q-X (the larger
// square) is met first and must win; a search that compared squares, or pruned a part of
// its index on a bound equal to the best distance, would merge Q-Y or X-W first. The other
// places sit far apart and split the index so that Q and X land in different halves, each
// the corner of its half's box nearest the other.
TEST(DifferentialTest, FloatDistanceTiesGoToThePairMetFirst) {
  // The test's premise: if these squares had different roots, there would be no tie to break.
  ASSERT_EQ(std::sqrt(9000064.0f), std::sqrt(9000065.0f));
  // The source sits far from every destination, so its position plays no part in the close pairs.
  std::string text = "S, 0, 500000\n";
  text += "Q, 0, 0, 1\n";  // Q-X: 2972^2 + 409^2 = 9000065
  text += "X, 2972, -409, 1\n";
  text += "Y, -3000, 8, 1\n";    // Q-Y: 9000064
  text += "W, 5972, -417, 1\n";  // X-W: 9000064
  // L places run left from (−100000, 100000) and R places right from (100000, −100000) in steps of
  // 10000; for i = 1 these are (−110000, 100000) and (110000, −100000).
  for (int i = 0; i < 20; ++i) {
    const std::string x = std::to_string(100000 + 10000 * i);
    text.append("L").append(std::to_string(i)).append(", -").append(x).append(", 100000, 1\n");
    text.append("R").append(std::to_string(i)).append(", ").append(x).append(", -100000, 1\n");
  }
  DataSet data;
  ASSERT_FALSE(data.loadFromText(text, "ties.flm"));
  const std::vector<FlowNode*> places = data.destinations();
  // The build gets a copy, so places keeps the loaded order, in which Q and X are entries 0 and 1.
  std::vector<FlowNode*> working = places;
  buildClusterTree(data.arena(), data.source(), working);
  const FlowNode* q = places[0];
  ASSERT_TRUE(q->hasParent);
  // A parent with exactly Q and X as children shows that Q's first merge was with X.
  EXPECT_EQ(q->parent->children, (std::vector<FlowNode*>{places[0], places[1]}));
  EXPECT_EQ(layoutJson(text, false), layoutJson(text, true));
}

// Edge routing under a node with hundreds of children, many of them boxes that the edges
// cross, against the routing steps written out literally.
void literalRouteEdges(NodeArena& arena, FlowNode* n) {
  // The snapshot fixes the loop over the original children, so moving a under a new route node
  // does not change which pairs are visited, and route nodes are never tested as boxes.
  const std::vector<FlowNode*> snapshot = n->getChildren();
  for (FlowNode* c : snapshot) {
    // Only nodes with something under them (clusters, or destinations that have children) act as
    // obstacles; bare leaf destinations are skipped.
    if (c->kind != NodeKind::Destination || c->hasChildren()) {
      for (FlowNode* a : snapshot) {
        if (a == c) continue;
        Vec2 p1, p2;
        // p1 is where the segment from n to a first meets c's box, and p2 where the reverse
        // segment does; with no crossing there is nothing to route.
        if (!c->box->intersectSegment(n->position, a->position, p1)) continue;
        c->box->intersectSegment(a->position, n->position, p2);
        // A crossing that falls on n's or a's own position, within 1e-5, counts as touching an
        // end, not as passing through the box.
        if (p1.nearlyEqual(n->position, 1e-5f) || p2.nearlyEqual(a->position, 1e-5f)) continue;
        // The detour node sits at the box's detour corner inside a 0.8 half-size box, carries a's
        // flow, and takes a's place under n.
        const BoundingBox* box =
            arena.makeBox(BoundingBox(c->box->detourCorner(n->position, a->position), 0.8f, 0.8f));
        FlowNode* r =
            arena.makeNode("edge_route", a->flow, box->center(), box, NodeKind::EdgeRoute);
        r->addChild(a);
        n->removeChild(a);
        n->addChild(r);
      }
    }
    // Routing recurses into each original child after this level is done, never into the route
    // nodes just added.
    literalRouteEdges(arena, c);
  }
}

// The tree depends only on the seed, so two arenas get identical trees. Two of every three root
// children are leaves; every third is a cluster with a half size from 0.5 to 9 and two
// destinations inside it.
FlowNode* crowdedTree(NodeArena& arena, unsigned seed) {
  std::mt19937 rng(seed);
  auto box = [&](Vec2 c, float half) { return arena.makeBox(BoundingBox(c, half, half)); };
  FlowNode* root = arena.makeNode("root", 0, {0, 0}, box({0, 0}, 0.6f), NodeKind::Source);
  for (int i = 0; i < 400; ++i) {
    const Vec2 p{uniform(rng, -60, 60), uniform(rng, -60, 60)};
    std::string name = "n";
    name += std::to_string(i);
    if (i % 3 != 0) {
      root->addChild(arena.makeNode(name, flowOf(rng), p, box(p, 0.6f), NodeKind::Destination));
      continue;
    }
    const float half = uniform(rng, 0.5f, 9.0f);
    FlowNode* cluster = arena.makeNode(name, flowOf(rng), p, box(p, half), NodeKind::Cluster);
    for (int j = 0; j < 2; ++j) {
      const Vec2 q{p.x + uniform(rng, -half, half), p.y + uniform(rng, -half, half)};
      std::string childName = name;
      childName.append(".").append(std::to_string(j));
      cluster->addChild(
          arena.makeNode(childName, flowOf(rng), q, box(q, 0.6f), NodeKind::Destination));
    }
    root->addChild(cluster);
  }
  return root;
}

// Depth-first preorder with children pushed in reverse, so they come out in their stored order.
// Each line gives name, position, flow, parent name and position, and child count, so any change
// in structure or order shows up.
std::string describe(const FlowNode* root) {
  std::string out;
  std::vector<const FlowNode*> stack{root};
  while (!stack.empty()) {
    const FlowNode* node = stack.back();
    stack.pop_back();
    out += node->name + " " + number(node->position.x) + " " + number(node->position.y) + " " +
           number(node->flow) + " parent " +
           (node->parent ? node->parent->name + " " + number(node->parent->position.x) + " " +
                               number(node->parent->position.y)
                         : "-") +
           " children " + std::to_string(node->children.size()) + "\n";
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// Each layout gets its own arena built from the same seed. Counting route nodes among the root's
// children checks that the case really reroutes many edges.
TEST(DifferentialTest, RoutingUnderManyChildrenMatchesTheLiteralSteps) {
  for (unsigned seed : {3u, 4u}) {
    NodeArena fastArena, literalArena;
    FlowNode* fast = crowdedTree(fastArena, seed);
    FlowNode* literal = crowdedTree(literalArena, seed);
    routeEdges(fastArena, fast);
    literalRouteEdges(literalArena, literal);
    std::size_t routes = 0;
    for (const FlowNode* child : literal->children) routes += child->kind == NodeKind::EdgeRoute;
    ASSERT_GT(routes, 50u) << "the case should reroute many edges";
    EXPECT_EQ(describe(fast), describe(literal)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace flowmap
