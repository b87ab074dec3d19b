#include "layout/cluster_tree.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace flowmap {

namespace {

// Nodes under a cluster whose box holds the root. The set only grows: a cluster's children
// are fixed when it is made, so a covered node's whole subtree is covered already.
class CoveredSet {
 public:
  bool contains(const FlowNode* node) const { return nodes_.count(node) != 0; }

  void coverSubtree(FlowNode* top) {
    std::vector<FlowNode*> stack{top};
    while (!stack.empty()) {
      FlowNode* node = stack.back();
      stack.pop_back();
      if (!nodes_.insert(node).second) continue;
      for (FlowNode* child : node->children) stack.push_back(child);
    }
  }

 private:
  std::unordered_set<const FlowNode*> nodes_;
};

float distance(const FlowNode* q, const FlowNode* s) {
  const float dx = q->position.x - s->position.x;
  const float dy = q->position.y - s->position.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The nearest pair with at least one uncovered member; on equal distances the pair whose
// earlier member stands earliest, then whose other member stands earliest.
std::pair<FlowNode*, FlowNode*> closestPair(const std::vector<FlowNode*>& working,
                                            const CoveredSet& covered) {
  float best = -1.0f;
  std::pair<FlowNode*, FlowNode*> result{nullptr, nullptr};
  for (std::size_t i = 0; i < working.size(); ++i) {
    FlowNode* q = working[i];
    const bool qCovered = covered.contains(q);
    for (std::size_t j = i + 1; j < working.size(); ++j) {
      FlowNode* s = working[j];
      const float d = distance(q, s);
      if ((best == -1.0f || d < best) && (!qCovered || !covered.contains(s))) {
        result = {q, s};
        best = d;
      }
    }
  }
  return result;
}

void eraseFirst(std::vector<FlowNode*>& list, const FlowNode* node) {
  auto it = std::find(list.begin(), list.end(), node);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void buildClusterTree(NodeArena& arena, FlowNode* root, std::vector<FlowNode*>& working) {
  if (working.empty()) return;
  CoveredSet covered;
  while (working.size() != 1) {
    const auto [first, second] = closestPair(working, covered);
    const BoundingBox* box = arena.makeBox(BoundingBox::unionOf(*first, *second));
    FlowNode* cluster = arena.makeNode("cluster", 0.0f, box->center(), box, NodeKind::Cluster);
    cluster->addChild(first);
    cluster->addChild(second);
    if (box->containsNode(*root)) {
      covered.coverSubtree(cluster);
    } else {
      working.push_back(cluster);
      eraseFirst(working, first);
      eraseFirst(working, second);
    }
    const bool allCovered = std::all_of(working.begin(), working.end(),
                                        [&](const FlowNode* n) { return covered.contains(n); });
    if (allCovered) {
      for (FlowNode* node : working) root->addChild(node);
      return;
    }
  }
  for (FlowNode* child : working.front()->getChildren()) root->addChild(child);
}

}  // namespace flowmap
