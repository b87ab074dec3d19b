// The layout and the writers on inputs that no file can produce or that push the reader's
// limits: a 200,000-level chain, and the boundaries that keep the geometry finite.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/data_set.h"
#include "export/json_writer.h"
#include "layout/passes.h"
#include "scene/scene_builder.h"
#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {
namespace {

// Merging nearest pairs cannot make a deep chain from a file (the remaining destinations would
// have to lie ever further apart, geometrically), so the chain is built directly: every
// cluster holds the next cluster and one destination. Each pass after clustering, the scene
// walk and the JSON writer, which nests the tree, must take it without recursion.
TEST(DeepTree, AChainOf200000LevelsGoesThroughEveryPassAndWriter) {
  constexpr int kLevels = 200'000;
  DataSet dataSet;
  ASSERT_FALSE(dataSet.loadFromText("e1\nSource, 0, 0\n", "chain.flm"));
  NodeArena& arena = dataSet.arena();
  FlowNode* root = dataSet.source();
  FlowNode* parent = root;
  for (int level = 0; level < kLevels; ++level) {
    const float x = static_cast<float>(level + 1);
    const BoundingBox* clusterBox = arena.makeBox(BoundingBox({x, 0.0f}, 0.6f, 0.6f));
    FlowNode* cluster = arena.makeNode("cluster", 0.0f, {x, 0.0f}, clusterBox, NodeKind::Cluster);
    const BoundingBox* leafBox = arena.makeBox(BoundingBox({x, 3.0f}, 0.6f, 0.6f));
    FlowNode* leaf = arena.makeNode("d", 1.0f, {x, 3.0f}, leafBox, NodeKind::Destination);
    parent->addChild(cluster);
    parent->addChild(leaf);
    parent = cluster;
  }
  const BoundingBox* lastBox = arena.makeBox(BoundingBox({kLevels + 1.0f, 0.0f}, 0.6f, 0.6f));
  parent->addChild(
      arena.makeNode("last", 1.0f, {kLevels + 1.0f, 0.0f}, lastBox, NodeKind::Destination));

  accumulateFlow(root);
  EXPECT_EQ(root->flow, kLevels + 1.0f);
  placeBranchPoints(root);
  routeEdges(arena, root);
  assignBranchSides(root);

  SceneOptions options;
  options.showBoundingBoxes = true;
  const Scene scene = buildScene(root, options);
  EXPECT_EQ(scene.strokes.size(), 2u * kLevels + 1u);
  EXPECT_EQ(scene.labels.size(), kLevels + 2u);
  EXPECT_EQ(scene.boxes.size(), kLevels + 1u);

  std::string json;
  SceneOptions jsonOptions;
  ASSERT_FALSE(writeLayoutJson(json, dataSet, root, buildScene(root, jsonOptions)));
  EXPECT_EQ(jsonSyntaxError(json), "");
}

// The reader's limits, each at its boundary: the last accepted value and the first refused.
TEST(ReaderLimits, AcceptUpToTheBoundAndRefuseBeyondIt) {
  struct Case {
    std::string text;
    const char* error;  // empty when the file must load
  };
  const std::string longLine((std::size_t{1} << 20) + 1, 'n');
  const Case cases[] = {
      {"S, 1e18, -1e18\nA, -1e18, 1e18, 1\n", ""},
      {"S, 0, 0\nA, 1.0001e18, 0, 1\n", "field \"x\" is beyond 1e18"},
      {"S, 0, -1.0001e18\n", "field \"y\" is beyond 1e18"},
      {"S, 0, 0\nA, 1, 1, 5e36\nB, 2, 2, -5e36\n", ""},
      {"S, 0, 0\nA, 1, 1, 5e36\nB, 2, 2, -5.1e36\n", "add up to more than 1e37"},
      {longLine + "\nS, 0, 0\n", "line is longer than 1 MiB"},
      {std::string("#").append(longLine, 2).append("\nS, 0, 0\n"),
       ""},  // GCC 12 misreads "#" + ...
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    DataSet dataSet;
    const auto error = dataSet.loadFromText(c.text, "limits.flm");
    if (*c.error == '\0') {
      EXPECT_FALSE(error) << error->toString();
    } else {
      ASSERT_TRUE(error);
      EXPECT_NE(error->message.find(c.error), std::string::npos) << error->message;
    }
  }
}

}  // namespace
}  // namespace flowmap::hostile
