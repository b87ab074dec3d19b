/*
 * Lays out a flow tree over a data set's source and destinations. Destinations are merged pairwise
 * into clusters under the source, and flows are summed up the tree. Branch points are then moved
 * toward each node's largest child, edges are optionally routed around boxes they cross, and each
 * pair of siblings gets a side. The passes share the tree and the data set's arena, and routing
 * must follow summing because route nodes copy their target's flow.
 */
#include "tests/reference/literal_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace flowmap::reference {

namespace {

using List = std::vector<FlowNode*>;

// True when the node is one of the enclosing clusters or lies anywhere beneath one.
bool isCovered(const FlowNode* node, const List& enclosing) {
  for (const FlowNode* cluster : enclosing) {
    if (node == cluster) return true;
    const List below = cluster->descendants();
    if (std::find(below.begin(), below.end(), node) != below.end()) return true;
  }
  return false;
}

bool allCovered(const List& working, const List& enclosing) {
  for (const FlowNode* node : working) {
    if (!isCovered(node, enclosing)) return false;
  }
  return true;
}

// Every ordered pair is tried, so each pair is seen twice; the strict less-than keeps the first
// order found. A pair counts only if at least one member is uncovered. With all pairs covered,
// both results stay null.
std::pair<FlowNode*, FlowNode*> closestPair(const List& working, const List& enclosing) {
  float best = -1.0f;
  std::pair<FlowNode*, FlowNode*> result{nullptr, nullptr};
  for (FlowNode* q : working) {
    for (FlowNode* s : working) {
      if (s == q) continue;
      const float dx = q->position.x - s->position.x;
      const float dy = q->position.y - s->position.y;
      const float distance = std::sqrt(dx * dx + dy * dy);
      // A shorter pair that is fully covered neither replaces the result nor lowers best.
      if (best == -1.0f || distance < best) {
        if (!isCovered(q, enclosing) || !isCovered(s, enclosing)) {
          result = {q, s};
          best = distance;
        }
      }
    }
  }
  return result;
}

void buildClusterTree(NodeArena& arena, FlowNode* root, List& working) {
  List enclosing;
  if (working.size() != 1) {
    while (true) {
      auto [first, second] = closestPair(working, enclosing);
      const BoundingBox* box = arena.makeBox(BoundingBox::unionOf(*first, *second));
      FlowNode* cluster = arena.makeNode("cluster", 0.0f, box->center(), box, NodeKind::Cluster);
      cluster->addChild(first);
      cluster->addChild(second);
      // A cluster whose box holds the root is parked in enclosing, and its two members stay in
      // working, now covered. Any other cluster replaces its members, so working shrinks by one.
      if (box->containsNode(*root)) {
        enclosing.push_back(cluster);
      } else {
        working.push_back(cluster);
        working.erase(std::find(working.begin(), working.end(), first));
        working.erase(std::find(working.begin(), working.end(), second));
      }
      // Once every working node is covered, the working nodes themselves become the root's
      // children.
      if (allCovered(working, enclosing)) {
        for (FlowNode* node : working) root->addChild(node);
        return;
      }
      if (working.size() == 1) break;
    }
  }
  // When a single node remains, its children are attached to the root instead of the node.
  for (FlowNode* child : working.front()->getChildren()) root->addChild(child);
}

// Post-order, so a child's total is final before it is added. A cluster made with flow 0 over
// children of 5 and 3 ends at 8.
void sumFlows(FlowNode* node) {
  for (FlowNode* child : node->getChildren()) {
    sumFlows(child);
    node->flow = child->flow + node->flow;
  }
}

void placeBranchPoints(FlowNode* node) {
  for (FlowNode* child : node->getChildren()) {
    // Childless destinations are neither moved nor descended into.
    if (child->kind == NodeKind::Destination && !child->hasChildren()) continue;
    const FlowNode* heavy = child->largestChild();
    Vec2 h;
    // The child moves halfway between the parent and the point where the segment to its largest
    // child meets that child's box. For a parent at (0,0) and a hit at (4,2), it moves to (2,1).
    // With no hit, the child stays.
    if (heavy->box->intersectSegment(node->position, heavy->position, h)) {
      const Vec2 p = node->position;
      child->setPosition({(p.x + h.x) * 0.5f, (p.y + h.y) * 0.5f});
    }
    placeBranchPoints(child);
  }
}

void routeEdges(NodeArena& arena, FlowNode* n) {
  // Copied because the loop below removes and adds children of n.
  const List snapshot = n->getChildren();
  for (FlowNode* c : snapshot) {
    if (!(c->kind == NodeKind::Destination && !c->hasChildren())) {
      for (FlowNode* a : snapshot) {
        if (a == c) continue;
        const Vec2 s = n->position;
        const Vec2 e = a->position;
        Vec2 p1{0.0f, 0.0f};
        Vec2 p2{0.0f, 0.0f};
        if (!c->box->intersectSegment(s, e, p1)) continue;
        c->box->intersectSegment(e, s, p2);
        // A crossing at either end of the segment is only touching, not passing through.
        if (p1.nearlyEqual(s, 1e-5f)) continue;
        if (p2.nearlyEqual(e, 1e-5f)) continue;
        const Vec2 d = c->box->detourCorner(s, e);
        // The route node takes a's place under n, with a fixed 0.8 by 0.8 box at the detour
        // corner.
        const BoundingBox* box = arena.makeBox(BoundingBox(d, 0.8f, 0.8f));
        FlowNode* r = arena.makeNode("edge_route", a->flow, box->center(), box, NodeKind::EdgeRoute);
        r->addChild(a);
        n->removeChild(a);
        n->addChild(r);
      }
    }
    routeEdges(arena, c);
  }
}

void assignBranchSides(FlowNode* n) {
  std::vector<float> values;
  List children;
  for (FlowNode* c : n->getChildren()) {
    Vec2 d;
    // At the root the reference is each child's own direction, so both cross products are 0. The
    // tie then gives the first child side 1 and the second side 0.
    if (n->hasParent) {
      d = n->largestChild()->position - n->parent->position;
    } else {
      d = c->position - n->position;
    }
    Vec2 e = c->position - n->position;
    const float dl = std::sqrt(d.x * d.x + d.y * d.y);
    const float el = std::sqrt(e.x * e.x + e.y * e.y);
    d = {d.x / dl, d.y / dl};
    e = {e.x / el, e.y / el};
    values.push_back(d.x * e.y - d.y * e.x);
    children.push_back(c);
    if (c->kind != NodeKind::Destination || c->hasChildren()) assignBranchSides(c);
  }
  // Only exactly two children get sides; the one with the larger cross product gets side 0.
  if (n->children.size() == 2) {
    if (values[1] < values[0]) {
      children[0]->setSide(0);
      children[1]->setSide(1);
    } else {
      children[0]->setSide(1);
      children[1]->setSide(0);
    }
  }
}

}  // namespace

FlowNode* layoutDataSet(DataSet& dataSet) {
  FlowNode* root = dataSet.source();
  List working = dataSet.destinations();
  // A single destination is attached directly, and with none the root stays childless.
  if (working.size() == 1) {
    root->addChild(working.front());
  } else if (!working.empty()) {
    buildClusterTree(dataSet.arena(), root, working);
  }
  sumFlows(root);
  placeBranchPoints(root);
  if (dataSet.edgeRoutingEnabled()) routeEdges(dataSet.arena(), root);
  assignBranchSides(root);
  return root;
}

}  // namespace flowmap::reference
