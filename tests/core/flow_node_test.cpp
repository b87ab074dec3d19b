/*
 * Tests FlowNode's tree links through a fixture whose NodeArena makes every node: which child
 * largestChild picks, how addChild and removeChild treat duplicates and re-parenting, the
 * pre-order of descendants, and how accumulateFlow adds child flow into parents. The deep-chain
 * test builds 300000 levels, so descendants and accumulateFlow must finish without exhausting the
 * stack.
 */
#include <gtest/gtest.h>

#include "tree/flow_node.h"
#include "tree/node_arena.h"

namespace flowmap {
namespace {

class FlowNodeTest : public ::testing::Test {
 protected:
  // Every node gets position (0,0) and its own 0.6 by 0.6 half-size box from the arena; only name,
  // flow and kind vary.
  FlowNode* node(const char* name, float flow, NodeKind kind = NodeKind::Destination) {
    return arena.makeNode(name, flow, {0, 0}, arena.makeBox(BoundingBox({0, 0}, 0.6f, 0.6f)), kind);
  }
  NodeArena arena;
};

TEST_F(FlowNodeTest, LargestChildRules) {
  // The largest flow wins, and ties go to the earliest child. A single child is picked even at
  // zero or negative flow. When there are two or more children and none is positive, the shared
  // blank node comes back.
  struct {
    std::vector<float> flows;
    int expected;  // index of the child, -1 for the blank node
  } cases[] = {
      {{0}, 0},     {{-3}, 0},         {{5, 5}, 0},    {{3, 7}, 1},
      {{0, 0}, -1}, {{-1, 0, -2}, -1}, {{0, 2, 2}, 1},
  };
  for (const auto& c : cases) {
    FlowNode* parent = node("p", 0, NodeKind::Cluster);
    for (float f : c.flows) parent->addChild(node("c", f));
    const FlowNode* largest = parent->largestChild();
    if (c.expected < 0) {
      EXPECT_EQ(largest, &FlowNode::blank());
      EXPECT_EQ(largest->kind, NodeKind::Blank);
      EXPECT_EQ(largest->position, (Vec2{0, 0}));
      EXPECT_EQ(largest->box->halfWidth(), 0.0f);
    } else {
      EXPECT_EQ(largest, parent->children[c.expected]);
    }
  }
}

TEST_F(FlowNodeTest, AdoptionAndRemovalKeepEarlierLinks) {
  FlowNode* a = node("a", 1);
  FlowNode* b = node("b", 1);
  FlowNode* first = node("first", 0, NodeKind::Cluster);
  FlowNode* second = node("second", 0, NodeKind::Cluster);
  first->addChild(a);
  first->addChild(b);
  // A is listed twice under first and then adopted by second; the test expects first to keep both
  // entries while A's parent becomes second.
  first->addChild(a);
  second->addChild(a);
  EXPECT_EQ(a->parent, second);
  EXPECT_TRUE(a->hasParent);
  EXPECT_EQ(first->children, (std::vector<FlowNode*>{a, b, a}));

  first->removeChild(a);  // only the first entry goes
  EXPECT_EQ(first->children, (std::vector<FlowNode*>{b, a}));
  first->removeChild(second);  // not a child: nothing happens
  EXPECT_EQ(first->children.size(), 2u);
  EXPECT_EQ(a->parent, second);
}

TEST_F(FlowNodeTest, DescendantsArePreOrderAndAccumulateSumsBottomUp) {
  FlowNode* s = node("S", 0, NodeKind::Source);
  FlowNode* a = node("A", 0, NodeKind::Cluster);
  FlowNode* b = node("B", 4);
  FlowNode* c = node("C", 2);
  FlowNode* d = node("D", 3);
  s->addChild(a);
  s->addChild(b);
  a->addChild(c);
  a->addChild(d);
  EXPECT_EQ(s->descendants(), (std::vector<FlowNode*>{a, c, d, b}));
  EXPECT_TRUE(b->descendants().empty());

  // With C = 2 and D = 3, A gets 5, and S gets A's 5 plus B's 4, which is 9; leaves keep their own
  // flow.
  accumulateFlow(s);
  EXPECT_EQ(a->flow, 5.0f);
  EXPECT_EQ(s->flow, 9.0f);
  EXPECT_EQ(b->flow, 4.0f);
  accumulateFlow(s);  // not idempotent: the sums are added again
  EXPECT_EQ(a->flow, 10.0f);
}

TEST_F(FlowNodeTest, DeepChainsNeedNoRecursion) {
  constexpr int kDepth = 300000;
  FlowNode* root = node("root", 0, NodeKind::Source);
  FlowNode* tip = root;
  for (int i = 0; i < kDepth; ++i) {
    FlowNode* next = node("n", 1);
    tip->addChild(next);
    tip = next;
  }
  EXPECT_EQ(root->descendants().size(), static_cast<std::size_t>(kDepth));
  accumulateFlow(root);
  EXPECT_EQ(root->flow, static_cast<float>(kDepth));
}

}  // namespace
}  // namespace flowmap
