#include "tree/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tree/node_arena.h"

namespace flowmap {
namespace {

FlowNode* makeNode(NodeArena& arena, std::string name) {
  return arena.makeNode(std::move(name), 0.0f, {0, 0}, arena.makeBox(BoundingBox()),
                        NodeKind::Cluster);
}

// A random tree of a few hundred nodes, wide and deep in places.
FlowNode* randomTree(NodeArena& arena, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<FlowNode*> nodes{makeNode(arena, "n0")};
  for (int i = 1; i < 300; ++i) {
    // Often the newest node, so that long chains form, otherwise any earlier one.
    FlowNode* parent = rng() % 3 == 0 ? nodes.back() : nodes[rng() % nodes.size()];
    FlowNode* node = makeNode(arena, "n" + std::to_string(i));
    parent->addChild(node);
    nodes.push_back(node);
  }
  return nodes.front();
}

// Some subtrees are not entered.
bool descends(const FlowNode* child) {
  return child->name.back() != '7';
}

// The recursion that the walk promises to follow, step for step.
void recursiveWalk(const FlowNode* node, std::string& log) {
  for (std::size_t i = 0; i < node->children.size(); ++i) {
    const FlowNode* child = node->children[i];
    log += "edge " + node->name + ">" + child->name + "#" + std::to_string(i) + "\n";
    if (descends(child)) recursiveWalk(child, log);
  }
  log += "leave " + node->name + " after " + std::to_string(node->children.size()) + "\n";
}

TEST(WalkTreeTest, FollowsTheRecursionWithStatePerNode) {
  for (unsigned seed : {1u, 2u, 3u}) {
    NodeArena arena;
    const FlowNode* root = randomTree(arena, seed);
    std::string expected;
    recursiveWalk(root, expected);

    // Each frame counts its own edges; a frame shared between nodes would miscount.
    struct Counting : NodeFrame<const FlowNode> {
      using NodeFrame::NodeFrame;
      std::size_t edges = 0;
    };
    std::string log;
    walkTree(
        Counting(root),
        [&](Counting& frame, const FlowNode* child, std::size_t index) {
          ++frame.edges;
          log +=
              "edge " + frame.node->name + ">" + child->name + "#" + std::to_string(index) + "\n";
          return descends(child);
        },
        [&](const Counting& frame) {
          log += "leave " + frame.node->name + " after " + std::to_string(frame.edges) + "\n";
        });
    EXPECT_EQ(log, expected) << "seed " << seed;
  }
}

TEST(WalkTreeTest, EditsOnLeavingAndCopiedListsAreSafe) {
  NodeArena arena;
  FlowNode* root = makeNode(arena, "r");
  FlowNode* a = makeNode(arena, "a");
  FlowNode* b = makeNode(arena, "b");
  FlowNode* c = makeNode(arena, "c");
  root->addChild(a);
  root->addChild(b);
  a->addChild(c);

  // Edits on leaving a node, as routing makes them: each node's list is reversed and
  // grows by one, after the walk has gone through it.
  std::vector<std::string> left;
  walkTree(
      NodeFrame(root), [](auto&, FlowNode*, std::size_t) {},
      [&](NodeFrame<FlowNode>& frame) {
        left.push_back(frame.node->name);
        std::vector<FlowNode*>& list = frame.node->children;
        std::reverse(list.begin(), list.end());
        list.push_back(makeNode(arena, frame.node->name + "+"));
      });
  EXPECT_EQ(left, (std::vector<std::string>{"c", "a", "b", "r"}));
  ASSERT_EQ(root->children.size(), 3u);
  EXPECT_EQ(root->children[0], b);
  EXPECT_EQ(root->children[2]->name, "r+");

  // A frame that walks a copy is not disturbed by edits to the live list on the way down.
  struct Copied {
    explicit Copied(FlowNode* visited) : node(visited), list(visited->children) {}
    const std::vector<FlowNode*>& children() const { return list; }
    FlowNode* node;
    std::vector<FlowNode*> list;
  };
  std::vector<std::string> seen;
  walkTree(Copied(root), [&](Copied& frame, FlowNode* child, std::size_t) {
    seen.push_back(child->name);
    frame.node->children.clear();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "b+", "a", "c", "c+", "a+", "r+"}));
  EXPECT_TRUE(root->children.empty());
}

}  // namespace
}  // namespace flowmap
