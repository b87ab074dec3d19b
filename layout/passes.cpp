#include "layout/passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "layout/box_tree.h"
#include "tree/walk.h"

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
  // A child is moved before its own subtree is placed, so every node is placed from its
  // parent's final position.
  walkTree(NodeFrame(root), [](NodeFrame<FlowNode>& frame, FlowNode* child, std::size_t) {
    if (isPlainLeaf(child)) return false;
    const FlowNode* heavy = child->largestChild();
    const Vec2 p = frame.node->position;
    Vec2 h;
    if (heavy->box->intersectSegment(p, heavy->position, h)) {
      child->setPosition({(p.x + h.x) * 0.5f, (p.y + h.y) * 0.5f});
    }
    return true;
  });
}

namespace {

constexpr float kTolerance = 1e-5f;
constexpr float kRouteHalfSize = 0.8f;
// Below this many children every pair is tested; above it a box tree picks the pairs.
constexpr std::size_t kDirectPairLimit = 16;

// The literal steps for one pair: does the edge N -> A cross C's box, and where is it bent?
bool detourFor(const BoundingBox& box, Vec2 s, Vec2 e, Vec2& corner) {
  Vec2 p1;
  if (!box.intersectSegment(s, e, p1)) return false;
  Vec2 p2;
  box.intersectSegment(e, s, p2);
  if (p1.nearlyEqual(s, kTolerance)) return false;
  if (p2.nearlyEqual(e, kTolerance)) return false;
  corner = box.detourCorner(s, e);
  return true;
}

// The (obstacle, edge) pairs of one node whose edge may cross the obstacle's box, in the
// order the literal double loop meets them: obstacle by obstacle, edges in list order.
// A box tree over the obstacles keeps a node with many children from testing every pair.
// Boxes are widened by a margin well above the rounding of the single-precision crossing
// test, so every pair that test accepts is kept; each kept pair is then tested exactly.
std::vector<std::pair<std::uint32_t, std::uint32_t>> candidatePairs(
    const FlowNode* n, const std::vector<FlowNode*>& snapshot,
    const std::vector<std::uint32_t>& obstacles) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  const auto k = static_cast<std::uint32_t>(snapshot.size());
  auto all = [&] {
    for (const std::uint32_t c : obstacles) {
      for (std::uint32_t a = 0; a < k; ++a) {
        if (snapshot[a] != snapshot[c]) pairs.emplace_back(c, a);
      }
    }
    return pairs;
  };
  auto size = [](float v) { return std::fabs(static_cast<double>(v)); };
  double magnitude = std::max(size(n->position.x), size(n->position.y));
  for (const FlowNode* a : snapshot) {
    magnitude = std::max({magnitude, size(a->position.x), size(a->position.y)});
  }
  std::vector<BoundingBox> boxes;
  boxes.reserve(obstacles.size());
  for (const std::uint32_t c : obstacles) {
    const BoundingBox& b = boxes.emplace_back(*snapshot[c]->box);
    magnitude =
        std::max({magnitude, size(b.lowX()), size(b.lowY()), size(b.highX()), size(b.highY())});
  }
  if (!std::isfinite(magnitude) || magnitude > 1e30) return all();
  BoxTree tree(boxes, 1e-5 * magnitude + 1e-30);

  std::vector<std::uint32_t> touched;
  for (std::uint32_t a = 0; a < k; ++a) {
    touched.clear();
    tree.touching(n->position, snapshot[a]->position, touched);
    for (const std::uint32_t i : touched) {
      const std::uint32_t c = obstacles[i];
      if (snapshot[c] != snapshot[a]) pairs.emplace_back(c, a);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// One node being routed, with the candidate pairs and the edits to its children list.
// Removals and appended routing nodes are applied when the node is left: nothing reads or
// changes its list before then, so the live list serves as the snapshot, and rebuilding it
// once keeps a node with many children from paying a scan per removal.
struct RouteFrame {
  FlowNode* node;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::size_t nextPair = 0;
  std::vector<std::uint8_t> removed;                        // per entry of the list
  std::vector<std::pair<FlowNode*, std::uint32_t>> byNode;  // sorted, made on first removal
  std::vector<FlowNode*> routes;

  explicit RouteFrame(FlowNode* n) : node(n) {
    const std::vector<FlowNode*>& snapshot = n->children;
    if (snapshot.size() < 2) return;
    if (snapshot.size() <= kDirectPairLimit) {
      for (std::uint32_t c = 0; c < snapshot.size(); ++c) {
        if (isPlainLeaf(snapshot[c])) continue;
        for (std::uint32_t a = 0; a < snapshot.size(); ++a) {
          if (snapshot[a] != snapshot[c]) pairs.emplace_back(c, a);
        }
      }
      return;
    }
    std::vector<std::uint32_t> obstacles;
    for (std::uint32_t i = 0; i < snapshot.size(); ++i) {
      if (!isPlainLeaf(snapshot[i])) obstacles.push_back(i);
    }
    if (!obstacles.empty()) pairs = candidatePairs(n, snapshot, obstacles);
  }

  const std::vector<FlowNode*>& children() const { return node->children; }

  // Erases the first entry still listed that equals a, as removeChild would.
  void removeChild(const FlowNode* a) {
    const std::vector<FlowNode*>& list = children();
    if (byNode.empty()) {
      removed.assign(list.size(), 0);
      byNode.reserve(list.size());
      for (std::uint32_t i = 0; i < list.size(); ++i) byNode.emplace_back(list[i], i);
      std::sort(byNode.begin(), byNode.end());
    }
    auto it = std::lower_bound(byNode.begin(), byNode.end(),
                               std::pair<FlowNode*, std::uint32_t>{const_cast<FlowNode*>(a), 0});
    for (; it != byNode.end() && it->first == a; ++it) {
      if (!removed[it->second]) {
        removed[it->second] = 1;
        return;
      }
    }
  }

  void applyEdits() {
    if (routes.empty()) return;
    const std::vector<FlowNode*>& list = children();
    std::vector<FlowNode*> edited;
    edited.reserve(list.size() + routes.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (removed.empty() || !removed[i]) edited.push_back(list[i]);
    }
    edited.insert(edited.end(), routes.begin(), routes.end());
    node->children = std::move(edited);
  }
};

}  // namespace

void routeEdges(NodeArena& arena, FlowNode* root) {
  // Every child of the snapshot is descended into, plain leaves included, before the next
  // obstacle is examined.
  auto examine = [&](RouteFrame& frame, FlowNode* c, std::size_t index) {
    const auto ci = static_cast<std::uint32_t>(index);
    for (; frame.nextPair < frame.pairs.size() && frame.pairs[frame.nextPair].first == ci;
         ++frame.nextPair) {
      FlowNode* a = frame.children()[frame.pairs[frame.nextPair].second];
      Vec2 corner;
      if (!detourFor(*c->box, frame.node->position, a->position, corner)) continue;
      const BoundingBox* routeBox =
          arena.makeBox(BoundingBox(corner, kRouteHalfSize, kRouteHalfSize));
      FlowNode* route =
          arena.makeNode("edge_route", a->flow, routeBox->center(), routeBox, NodeKind::EdgeRoute);
      route->addChild(a);
      frame.removeChild(a);
      // Adopted by the node now; its place in the children list is written on leaving.
      route->parent = frame.node;
      route->hasParent = true;
      frame.routes.push_back(route);
    }
  };
  walkTree(RouteFrame(root), examine, [](RouteFrame& frame) { frame.applyEdits(); });
}

void assignBranchSides(FlowNode* root) {
  // The pass edits no children list, so frames walk the live lists; and since only a
  // two-way split uses the values, only the first two are kept.
  struct Frame : NodeFrame<FlowNode> {
    using NodeFrame::NodeFrame;
    float values[2] = {0.0f, 0.0f};
    // The heaviest child, looked up once: flows do not change during the pass.
    const FlowNode* heavy = nullptr;
  };
  auto measure = [](Frame& frame, FlowNode* c, std::size_t index) {
    const FlowNode* n = frame.node;
    if (n->hasParent && !frame.heavy) frame.heavy = n->largestChild();
    const Vec2 d =
        n->hasParent ? frame.heavy->position - n->parent->position : c->position - n->position;
    const Vec2 e = c->position - n->position;
    const Vec2 du = normalized(d);
    const Vec2 eu = normalized(e);
    if (index < 2) frame.values[index] = du.x * eu.y - du.y * eu.x;
    return !isPlainLeaf(c);
  };
  auto decide = [](const Frame& frame) {
    const std::vector<FlowNode*>& children = frame.node->children;
    if (children.size() != 2) return;
    // NaN compares false, so it lands in the second branch like equal values.
    if (frame.values[1] < frame.values[0]) {
      children[0]->setSide(0);
      children[1]->setSide(1);
    } else {
      children[0]->setSide(1);
      children[1]->setSide(0);
    }
  };
  walkTree(Frame(root), measure, decide);
}

}  // namespace flowmap
