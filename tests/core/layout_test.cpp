/*
 * Tests the layout passes on small maps read from text, where the three-field first line gives the
 * source and four-field lines give destinations with a flow. buildClusterTree is checked for which
 * destinations merge into clusters and which hang under the root. placeBranchPoints, routeEdges
 * and assignBranchSides are checked one by one on hand-built trees, and the pipeline as a whole
 * through layoutDataSet. The last test runs every pass and the JSON writer over a 100000-level
 * chain, so none of them may recurse per level.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/data_set.h"
#include "export/json_writer.h"
#include "layout/cluster_tree.h"
#include "layout/passes.h"
#include "layout/pipeline.h"

namespace flowmap {
namespace {

// Fails the current test with the load error printed, but still returns the DataSet so the caller
// carries on.
DataSet loaded(const std::string& text) {
  DataSet data;
  const auto error = data.loadFromText(text, "test.flm");
  EXPECT_FALSE(error) << (error ? error->toString() : "");
  return data;
}

std::vector<std::string> childNames(const FlowNode* node) {
  std::vector<std::string> names;
  for (const FlowNode* child : node->children) names.push_back(child->name);
  return names;
}

// Passes a local copy of the destination list, so whatever buildClusterTree does to the vector
// stays off the DataSet's own list; the source serves as the root.
FlowNode* clusterTree(DataSet& data) {
  std::vector<FlowNode*> working = data.destinations();
  buildClusterTree(data.arena(), data.source(), working);
  return data.source();
}

// A and B, 1 apart, merge into a cluster centred at their midpoint 10.5. D is left over, and the
// root holds D ahead of the cluster. The ASSERT stops the test before children[1] is read if the
// list is wrong.
TEST(ClusterTreeTest, EnclosingMergeOnlyCoversAndTheRootAdoptsWhatIsLeft) {
  DataSet data = loaded("S, 0, 0\nA, 10, 0, 1\nB, 11, 0, 1\nD, -10, 0, 1\n");
  FlowNode* root = clusterTree(data);
  ASSERT_EQ(childNames(root), (std::vector<std::string>{"D", "cluster"}));
  EXPECT_EQ(childNames(root->children[1]), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(root->children[1]->position, (Vec2{10.5f, 0.0f}));
  for (const FlowNode* child : root->children) EXPECT_EQ(child->parent, root);
  EXPECT_FALSE(root->hasParent);
}

// Moving the source to (0,5) leaves the same shape: D, then the A–B cluster.
TEST(ClusterTreeTest, LastClusterIsDroppedAndItsChildrenHangUnderTheRoot) {
  DataSet data = loaded("S, 0, 5\nA, 10, 0, 1\nB, 11, 0, 1\nD, -10, 0, 1\n");
  FlowNode* root = clusterTree(data);
  ASSERT_EQ(childNames(root), (std::vector<std::string>{"D", "cluster"}));
  EXPECT_EQ(childNames(root->children[1]), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(root->children[0]->parent, root);
}

// For each of three source positions, two destinations come out directly under the root as P then
// Q, in input order.
TEST(ClusterTreeTest, TwoDestinationsAlwaysHangDirectlyUnderTheRoot) {
  for (const char* source : {"S, 0, 0\n", "S, 5, 0\n", "S, 50, 50\n"}) {
    DataSet data = loaded(std::string(source) + "P, 0, 0, 1\nQ, 10, 0, 2\n");
    EXPECT_EQ(childNames(clusterTree(data)), (std::vector<std::string>{"P", "Q"})) << source;
  }
}

TEST(ClusterTreeTest, EqualDistancesGoToThePairMetFirst) {
  // A-C and B-C tie; both merges enclose the source, which then adopts all three.
  DataSet ring = loaded("S, 0, 0\nA, 10, 0, 1\nB, -10, 0, 1\nC, 0, 10, 1\n");
  EXPECT_EQ(childNames(clusterTree(ring)), (std::vector<std::string>{"A", "B", "C"}));

  // A–B and B–C are both 2 apart; A–B is met first, so C stays out of the cluster.
  DataSet forward = loaded("S, 0, 0\nA, 0, 10, 1\nB, 2, 10, 1\nC, 4, 10, 1\n");
  FlowNode* root = clusterTree(forward);
  ASSERT_EQ(childNames(root), (std::vector<std::string>{"C", "cluster"}));
  EXPECT_EQ(childNames(root->children[1]), (std::vector<std::string>{"A", "B"}));

  // With the input reversed, C–B is met first, so A stays out and the cluster holds C then B.
  DataSet backward = loaded("S, 0, 0\nC, 4, 10, 1\nB, 2, 10, 1\nA, 0, 10, 1\n");
  root = clusterTree(backward);
  ASSERT_EQ(childNames(root), (std::vector<std::string>{"A", "cluster"}));
  EXPECT_EQ(childNames(root->children[1]), (std::vector<std::string>{"C", "B"}));
}

// A single destination becomes the root's only child, and its flow 7 is summed into the root; a
// map with only a source gives a childless root.
TEST(PipelineTest, LoneDestinationIsDrawnAndNoDestinationLeavesTheSourceAlone) {
  DataSet one = loaded("S, 0, 0\nOnly, 3, 4, 7\n");
  FlowNode* root = layoutDataSet(one);
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"Only"}));
  EXPECT_EQ(root->flow, 7.0f);

  DataSet none = loaded("S, 0, 0\n");
  EXPECT_FALSE(layoutDataSet(none)->hasChildren());
}

TEST(BranchPointTest, ClusterMovesHalfwayToWhereTheEdgeEntersItsHeaviestChild) {
  NodeArena arena;
  auto make = [&](const char* name, float flow, Vec2 p, float half, NodeKind kind) {
    return arena.makeNode(name, flow, p, arena.makeBox(BoundingBox(p, half, half)), kind);
  };
  FlowNode* root = make("S", 0, {0, 0}, 0.6f, NodeKind::Source);
  FlowNode* cluster = make("cluster", 0, {7, 3}, 5, NodeKind::Cluster);
  FlowNode* heavy = make("H", 5, {10, 0}, 0.6f, NodeKind::Destination);
  FlowNode* light = make("L", 2, {5, 6}, 0.6f, NodeKind::Destination);
  FlowNode* zeros = make("cluster", 0, {-7, 3}, 2, NodeKind::Cluster);
  root->addChild(cluster);
  root->addChild(zeros);
  cluster->addChild(heavy);
  cluster->addChild(light);
  zeros->addChild(make("Z1", 0, {-8, 3}, 0.6f, NodeKind::Destination));
  zeros->addChild(make("Z2", 0, {-6, 3}, 0.6f, NodeKind::Destination));
  // The edge from the root at (0,0) to H at (10,0) enters H's 0.6 half-width box at x = 9.4.
  // Halfway along that gives (4.7, 0), which is where the cluster should end up.
  placeBranchPoints(root);
  EXPECT_FLOAT_EQ(cluster->position.x, 4.7f);
  EXPECT_EQ(cluster->position.y, 0.0f);
  EXPECT_EQ(zeros->position, (Vec2{-7, 3}));  // heaviest is the blank node: no move
  EXPECT_EQ(heavy->position, (Vec2{10, 0}));  // destinations never move
}

TEST(EdgeRoutingTest, CrossingEdgeIsBentAroundTheSiblingsBox) {
  for (const Vec2 n : {Vec2{0, 10}, Vec2{0.5f, 5}}) {
    NodeArena arena;
    FlowNode* root =
        arena.makeNode("N", 0, n, arena.makeBox(BoundingBox(n, 0.6f, 0.6f)), NodeKind::Source);
    FlowNode* c = arena.makeNode("cluster", 7, {0, 5}, arena.makeBox(BoundingBox({0, 5}, 2, 1)),
                                 NodeKind::Cluster);
    FlowNode* a = arena.makeNode("A", 3, {1, 0}, arena.makeBox(BoundingBox({1, 0}, 0.6f, 0.6f)),
                                 NodeKind::Destination);
    for (Vec2 p : {Vec2{-1, 5}, Vec2{1, 5}}) {
      c->addChild(arena.makeNode("in", 3.5f, p, arena.makeBox(BoundingBox(p, 0.6f, 0.6f)),
                                 NodeKind::Destination));
    }
    root->addChild(c);
    root->addChild(a);
    // From (0,10) the edge to A at (1,0) crosses the cluster's box (x -2..2, y 4..6). A route node
    // carrying A's flow 3 goes at the corner (2,6), and A moves under it while the cluster keeps
    // its two children.
    routeEdges(arena, root);
    if (n.y == 5) {  // the node lies inside the obstacle: nothing is routed
      EXPECT_EQ(root->children, (std::vector<FlowNode*>{c, a}));
      continue;
    }
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0], c);
    const FlowNode* route = root->children[1];
    EXPECT_EQ(route->kind, NodeKind::EdgeRoute);
    EXPECT_EQ(route->name, "edge_route");
    EXPECT_EQ(route->position, (Vec2{2, 6}));
    EXPECT_EQ(route->box->halfWidth(), 0.8f);
    EXPECT_EQ(route->flow, 3.0f);
    EXPECT_EQ(route->children, (std::vector<FlowNode*>{a}));
    EXPECT_EQ(a->parent, route);
    EXPECT_EQ(c->children.size(), 2u);
  }
}

TEST(EdgeRoutingTest, ChildCrossingTwoSiblingBoxesHangsUnderTwoRoutes) {
  DataSet data = loaded("N, 0, 20\n");
  NodeArena& arena = data.arena();
  FlowNode* root = data.source();
  auto cluster = [&](Vec2 center) {
    FlowNode* c = arena.makeNode("cluster", 1, center, arena.makeBox(BoundingBox(center, 2, 1)),
                                 NodeKind::Cluster);
    c->addChild(arena.makeNode("in", 1, center, arena.makeBox(BoundingBox(center, 0.6f, 0.6f)),
                               NodeKind::Destination));
    return c;
  };
  FlowNode* upper = cluster({0, 15});
  FlowNode* lower = cluster({0, 8});
  FlowNode* a = arena.makeNode("A", 2, {0.5f, 0}, arena.makeBox(BoundingBox({0.5f, 0}, 0.6f, 0.6f)),
                               NodeKind::Destination);
  root->addChild(upper);
  root->addChild(lower);
  root->addChild(a);
  routeEdges(arena, root);
  // From (0,20) the edge to A at (0.5,0) crosses both boxes. Each box adds its own route node at
  // the root's end, and both routes list A as a child, but A's parent is only the last one.
  ASSERT_EQ(root->children.size(), 4u);
  const FlowNode* first = root->children[2];
  const FlowNode* second = root->children[3];
  EXPECT_EQ(first->children, (std::vector<FlowNode*>{a}));
  EXPECT_EQ(second->children, (std::vector<FlowNode*>{a}));
  EXPECT_EQ(a->parent, second);

  std::string json;
  // A false return here means the write succeeded.
  ASSERT_FALSE(writeLayoutJson(json, data, root, Scene{}));
  // The doubly routed leaf is written once under each route.
  std::size_t count = 0;
  for (std::size_t at = json.find("\"name\":\"A\""); at != std::string::npos;
       at = json.find("\"name\":\"A\"", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u);
}

TEST(BranchSideTest, LeftChildGetsSideZeroWhateverItsPlaceInTheList) {
  for (bool swapped : {false, true}) {
    NodeArena arena;
    auto make = [&](float flow, Vec2 p, NodeKind kind) {
      return arena.makeNode("n", flow, p, arena.makeBox(BoundingBox(p, 0.6f, 0.6f)), kind);
    };
    FlowNode* parent = make(0, {-10, 0}, NodeKind::Source);
    FlowNode* node = make(0, {0, 0}, NodeKind::Cluster);
    FlowNode* up = make(5, {10, 1}, NodeKind::Destination);
    FlowNode* down = make(3, {10, -5}, NodeKind::Destination);
    parent->addChild(node);
    node->addChild(swapped ? down : up);
    node->addChild(swapped ? up : down);
    // Facing from parent to node, that is towards +x, up lies on the left and gets side 0 while
    // down gets side 1, in either list order.
    assignBranchSides(parent);
    EXPECT_EQ(up->side, 0) << swapped;
    EXPECT_EQ(down->side, 1) << swapped;
    EXPECT_EQ(node->side, 0);  // a single child keeps its side
  }
}

TEST(BranchSideTest, RootAndDegenerateDirectionsGiveFirstChildSideOne) {
  const char* maps[] = {
      "S, 0, 0\nA, 10, 0, 1\nB, -10, 3, 1\n",  // the root: both values are 0
      "S, 0, 0\nA, 0, 0, 1\nB, 0, 0, 1\n",     // children on the root itself: NaN
  };
  for (const char* text : maps) {
    DataSet data = loaded(text);
    // In both maps the direction gives no left or right, and the test expects side 1 for the first
    // child and 0 for the second.
    FlowNode* root = layoutDataSet(data);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0]->side, 1) << text;
    EXPECT_EQ(root->children[1]->side, 0) << text;
  }
}

TEST(PipelineTest, ThousandsOfLevelsNeedNoRecursion) {
  // A hand-made chain: every cluster has a leaf and the next cluster below it.
  constexpr int kDepth = 100000;
  DataSet data = loaded("S, 0, 0\n");
  NodeArena& arena = data.arena();
  FlowNode* node = data.source();
  // Each level adds a cluster at (i, i % 7) with a half-size 2 box and one leaf of flow 1. The end
  // leaf below the deepest cluster adds 1 more, so the root should sum to kDepth + 1.
  for (int i = 1; i <= kDepth; ++i) {
    const Vec2 p{static_cast<float>(i), static_cast<float>(i % 7)};
    FlowNode* cluster =
        arena.makeNode("cluster", 0, p, arena.makeBox(BoundingBox(p, 2, 2)), NodeKind::Cluster);
    node->addChild(cluster);
    cluster->addChild(arena.makeNode("leaf", 1, p, arena.makeBox(BoundingBox(p, 0.6f, 0.6f)),
                                     NodeKind::Destination));
    node = cluster;
  }
  node->addChild(arena.makeNode("end", 1, {0, -5}, arena.makeBox(BoundingBox({0, -5}, 0.6f, 0.6f)),
                                NodeKind::Destination));
  FlowNode* root = data.source();
  accumulateFlow(root);
  placeBranchPoints(root);
  routeEdges(arena, root);
  assignBranchSides(root);
  EXPECT_EQ(root->flow, static_cast<float>(kDepth + 1));
  std::string json;
  EXPECT_FALSE(writeLayoutJson(json, data, root, Scene{}));
  // More than 100 bytes per level shows the writer reached every level.
  EXPECT_GT(json.size(), static_cast<std::size_t>(kDepth) * 100);
}

}  // namespace
}  // namespace flowmap
