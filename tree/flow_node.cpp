/*
 * Builds and reads the flow tree; listing descendants and summing flows both run walkTree over
 * NodeFrame, which reads each node's live child list.
 */
#include "tree/flow_node.h"

#include <algorithm>

#include "tree/walk.h"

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
  // Pushing on each edge, before that child's subtree, gives pre-order; the root is no edge, so it
  // is left out.
  walkTree(NodeFrame(this), [&](auto&, FlowNode* child, std::size_t) { result.push_back(child); });
  return result;
}

const FlowNode& FlowNode::blank() {
  static const FlowNode node;
  return node;
}

const FlowNode* FlowNode::largestChild() const {
  if (children.size() < 2) return children.empty() ? &blank() : children.front();
  // Starting at the blank node's flow 0 with a strict test keeps the first maximum: flows 3, 5, 5
  // pick the first 5.
  const FlowNode* best = &blank();
  for (const FlowNode* child : children) {
    if (child->flow > best->flow) best = child;
  }
  return best;
}

void accumulateFlow(FlowNode* root) {
  // On leaving a node every child's sum is final; they are added in list order.
  walkTree(
      NodeFrame(root), [](auto&, FlowNode*, std::size_t) {},
      [](NodeFrame<FlowNode>& frame) {
        FlowNode* node = frame.node;
        // Children are final here: own flow 1 with children 2 and 3 ends at 6.
        for (const FlowNode* child : node->children) node->flow = child->flow + node->flow;
      });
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
