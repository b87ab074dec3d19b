#include "tree/flow_node.h"

#include <algorithm>
#include <utility>

namespace flowmap {

const BoundingBox FlowNode::zeroBox{};

void FlowNode::addChild(FlowNode* node) {
  children.push_back(node);
  node->parent = this;
  node->hasParent = true;
}

void FlowNode::removeChild(const FlowNode* node) {
  auto it = std::find(children.begin(), children.end(), node);
  if (it != children.end()) children.erase(it);
}

std::vector<FlowNode*> FlowNode::descendants() const {
  std::vector<FlowNode*> result;
  // Explicit stack of children lists still to walk; depth follows the data.
  std::vector<std::pair<const FlowNode*, std::size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    FlowNode* child = node->children[next++];
    result.push_back(child);
    stack.emplace_back(child, 0);
  }
  return result;
}

const FlowNode& FlowNode::blank() {
  static const FlowNode node;
  return node;
}

const FlowNode* FlowNode::largestChild() const {
  if (children.size() < 2) return children.empty() ? &blank() : children.front();
  const FlowNode* best = &blank();
  for (const FlowNode* child : children) {
    if (child->flow > best->flow) best = child;
  }
  return best;
}

void accumulateFlow(FlowNode* root) {
  std::vector<std::pair<FlowNode*, std::size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next > 0) {
      const FlowNode* done = node->children[next - 1];
      node->flow = done->flow + node->flow;
    }
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    FlowNode* child = node->children[next++];
    stack.emplace_back(child, 0);
  }
}

const char* kindName(NodeKind kind) {
  switch (kind) {
    case NodeKind::Source:
      return "source";
    case NodeKind::Destination:
      return "destination";
    case NodeKind::Cluster:
      return "cluster";
    case NodeKind::Blank:
      return "blank";
    case NodeKind::EdgeRoute:
      return "edge_route";
  }
  return "unknown";
}

}  // namespace flowmap
