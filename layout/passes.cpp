#include "layout/passes.h"

#include <cmath>
#include <vector>

namespace flowmap {

namespace {

bool isPlainLeaf(const FlowNode* node) {
  return node->kind == NodeKind::Destination && !node->hasChildren();
}

Vec2 normalized(Vec2 v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  return {v.x / length, v.y / length};
}

}  // namespace

void placeBranchPoints(FlowNode* root) {
  // Pre-order with an explicit stack: a child is moved, then its own subtree is placed,
  // before the next child, so every node is placed from its parent's final position.
  // The pass never edits children lists, so indexing the live list walks a stable copy.
  std::vector<std::pair<FlowNode*, std::size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    FlowNode* child = node->children[next++];
    if (isPlainLeaf(child)) continue;
    const FlowNode* heavy = child->largestChild();
    const Vec2 p = node->position;
    Vec2 h;
    if (heavy->box->intersectSegment(p, heavy->position, h)) {
      child->setPosition({(p.x + h.x) * 0.5f, (p.y + h.y) * 0.5f});
    }
    stack.emplace_back(child, 0);
  }
}

namespace {

// Reroutes, around C's box, every sibling edge N -> A of the snapshot that crosses it.
void routeAroundObstacle(NodeArena& arena, FlowNode* n, const FlowNode* c,
                         const std::vector<FlowNode*>& snapshot) {
  constexpr float kTolerance = 1e-5f;
  constexpr float kRouteHalfSize = 0.8f;
  const BoundingBox& box = *c->box;
  for (FlowNode* a : snapshot) {
    if (a == c) continue;
    const Vec2 s = n->position;
    const Vec2 e = a->position;
    Vec2 p1;
    if (!box.intersectSegment(s, e, p1)) continue;
    Vec2 p2;
    box.intersectSegment(e, s, p2);
    if (p1.nearlyEqual(s, kTolerance)) continue;
    if (p2.nearlyEqual(e, kTolerance)) continue;
    const Vec2 corner = box.detourCorner(s, e);
    const BoundingBox* routeBox = arena.makeBox(BoundingBox(corner, kRouteHalfSize, kRouteHalfSize));
    FlowNode* route =
        arena.makeNode("edge_route", a->flow, routeBox->center(), routeBox, NodeKind::EdgeRoute);
    route->addChild(a);
    n->removeChild(a);
    n->addChild(route);
  }
}

}  // namespace

void routeEdges(NodeArena& arena, FlowNode* root) {
  struct Frame {
    FlowNode* node;
    std::vector<FlowNode*> snapshot;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({root, root->getChildren()});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.snapshot.size()) {
      stack.pop_back();
      continue;
    }
    FlowNode* c = frame.snapshot[frame.next++];
    if (!isPlainLeaf(c)) routeAroundObstacle(arena, frame.node, c, frame.snapshot);
    // Every child of the snapshot is descended into, plain leaves included, before the
    // next obstacle is examined.
    stack.push_back({c, c->getChildren()});
  }
}

void assignBranchSides(FlowNode* root) {
  struct Frame {
    FlowNode* node;
    std::vector<FlowNode*> snapshot;
    std::vector<float> values;
    std::size_t next = 0;
  };
  auto finish = [](const Frame& frame) {
    if (frame.node->children.size() != 2) return;
    FlowNode* first = frame.snapshot[0];
    FlowNode* second = frame.snapshot[1];
    // NaN compares false, so it lands in the second branch like equal values.
    if (frame.values[1] < frame.values[0]) {
      first->setSide(0);
      second->setSide(1);
    } else {
      first->setSide(1);
      second->setSide(0);
    }
  };

  std::vector<Frame> stack;
  stack.push_back({root, root->getChildren(), {}});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.snapshot.size()) {
      finish(frame);
      stack.pop_back();
      continue;
    }
    const FlowNode* n = frame.node;
    FlowNode* c = frame.snapshot[frame.next++];
    const Vec2 d = n->hasParent ? n->largestChild()->position - n->parent->position
                                : c->position - n->position;
    const Vec2 e = c->position - n->position;
    const Vec2 du = normalized(d);
    const Vec2 eu = normalized(e);
    frame.values.push_back(du.x * eu.y - du.y * eu.x);
    if (!isPlainLeaf(c)) stack.push_back({c, c->getChildren(), {}});
  }
}

}  // namespace flowmap
