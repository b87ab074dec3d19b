#include "layout/spiral_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "layout/edge_curve.h"
#include "layout/parallel.h"
#include "layout/uniform_grid.h"
#include "tree/walk.h"

namespace flowmap {

namespace {

struct Point {
  double x, y;
};

Point toPoint(Vec2 v) {
  return {static_cast<double>(v.x), static_cast<double>(v.y)};
}

double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Where the closed segments ab and cd meet, if they do (collinear ones at an end point).
bool segmentsMeet(Point a, Point b, Point c, Point d, Point& at) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b);
  const double d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    const double t = d1 / (d1 - d2);
    at = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    return true;
  }
  const auto on = [](Point p, Point q, Point r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  if (d1 == 0 && on(c, d, a)) {
    at = a;
  } else if (d2 == 0 && on(c, d, b)) {
    at = b;
  } else if (d3 == 0 && on(a, b, c)) {
    at = c;
  } else if (d4 == 0 && on(a, b, d)) {
    at = d;
  } else {
    return false;
  }
  return true;
}

struct LineBox {
  float lowX, lowY, highX, highY;

  bool overlaps(const LineBox& o) const {
    return !(o.lowX > highX || o.highX < lowX || o.lowY > highY || o.highY < lowY);
  }
  void add(Vec2 p) {
    lowX = std::min(lowX, p.x);
    lowY = std::min(lowY, p.y);
    highX = std::max(highX, p.x);
    highY = std::max(highY, p.y);
  }
  static LineBox of(Vec2 p) { return {p.x, p.y, p.x, p.y}; }
};

// The centre line in runs of this many segments, each with its box, so two lines that come
// close in one place are compared only there.
constexpr std::size_t kRunLength = 5;
constexpr std::size_t kRuns = strokeSegments / kRunLength;

// One edge, known by its child (every node has one edge above it), as it will be drawn.
struct Edge {
  FlowNode* parent;
  FlowNode* child;
  std::size_t index;  // of child in parent's list
  float width;
  LineBox box;
  std::array<LineBox, kRuns> runs;
};

class Curves {
 public:
  Curves(FlowNode* root, float minWidth, float maxWidth, double slack)
      : minWidth_(minWidth), maxWidth_(maxWidth), slack_(slack), total_(root->flow) {
    walkTree(NodeFrame(root), [&](NodeFrame<FlowNode>& frame, FlowNode* child, std::size_t index) {
      edges_.push_back({frame.node, child, index, 0.0f, {}, {}});
    });
    lines_.resize(edges_.size());
    dirty_.assign(edges_.size(), 1);
  }

  // Checks the edges marked dirty against all; returns the pairs found meeting and marks
  // their edges in split.
  std::size_t check(std::vector<std::uint8_t>& split, int threads) {
    std::vector<std::uint32_t> dirty;
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      if (dirty_[i]) dirty.push_back(static_cast<std::uint32_t>(i));
    }
    parallelFor(dirty.size(), threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) draw(dirty[k]);
    });
    LineBox all = edges_[0].box;
    for (const Edge& e : edges_) {
      all.add({e.box.lowX, e.box.lowY});
      all.add({e.box.highX, e.box.highY});
    }
    const double width = static_cast<double>(all.highX) - static_cast<double>(all.lowX);
    const double height = static_cast<double>(all.highY) - static_cast<double>(all.lowY);
    grid_.build(edges_.size(), std::sqrt(width * height / static_cast<double>(edges_.size())) * 2.0,
                static_cast<double>(all.lowX), static_cast<double>(all.lowY),
                static_cast<double>(all.highX), static_cast<double>(all.highY),
                [&](std::size_t i, double& x0, double& y0, double& x1, double& y1) {
                  x0 = static_cast<double>(edges_[i].box.lowX);
                  y0 = static_cast<double>(edges_[i].box.lowY);
                  x1 = static_cast<double>(edges_[i].box.highX);
                  y1 = static_cast<double>(edges_[i].box.highY);
                  return true;
                });
    // Each dirty edge lists the edges its curve meets, in its own entry.
    std::vector<std::vector<std::uint32_t>> partners(dirty.size());
    parallelFor(dirty.size(), threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const std::uint32_t i = dirty[k];
        const LineBox& b = edges_[i].box;
        grid_.forEach(static_cast<double>(b.lowX), static_cast<double>(b.lowY),
                      static_cast<double>(b.highX), static_cast<double>(b.highY),
                      [&](std::uint32_t j) {
                        // A pair of two dirty edges is checked once.
                        if (j == i || (dirty_[j] && j < i)) return;
                        if (!edges_[i].box.overlaps(edges_[j].box)) return;
                        if (meet(i, j)) partners[k].push_back(j);
                      });
      }
    });
    split.assign(edges_.size(), 0);
    std::size_t pairs = 0;
    for (std::size_t k = 0; k < dirty.size(); ++k) {
      for (const std::uint32_t j : partners[k]) {
        split[dirty[k]] = split[j] = 1;
        ++pairs;
      }
    }
    return pairs;
  }

  // Gives every marked edge a routing node halfway along and marks the edges whose curves
  // that changes for the next check.
  void splitMarked(const std::vector<std::uint8_t>& split, NodeArena& arena) {
    std::unordered_set<const FlowNode*> touched;
    const std::size_t count = edges_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!split[i]) continue;
      FlowNode* n = edges_[i].parent;
      FlowNode* c = edges_[i].child;
      if (n->position == c->position) continue;
      const Vec2 middle{(n->position.x + c->position.x) * 0.5f,
                        (n->position.y + c->position.y) * 0.5f};
      FlowNode* route =
          arena.makeNode("edge_route", c->flow, middle,
                         arena.makeBox(BoundingBox(middle, 0.0f, 0.0f)), NodeKind::EdgeRoute);
      route->side = c->side;
      n->children[edges_[i].index] = route;
      route->parent = n;
      route->hasParent = true;
      route->addChild(c);
      edges_[i].child = route;
      edges_.push_back({route, c, 0, 0.0f, {}, {}});
      // A curve reads its nodes, the parent's parent and the heaviest children of both ends.
      touched.insert(n);
      touched.insert(n->hasParent ? n->parent : n);
      touched.insert(route);
      touched.insert(c);
    }
    lines_.resize(edges_.size());
    dirty_.assign(edges_.size(), 0);
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      if (touched.count(edges_[i].parent) != 0) dirty_[i] = 1;
    }
  }

 private:
  void draw(std::size_t i) {
    Edge& e = edges_[i];
    const float wn = flowWidth(e.parent->flow, total_, minWidth_, maxWidth_);
    const float wc = flowWidth(e.child->flow, total_, minWidth_, maxWidth_);
    const std::array<Vec2, 4> points = edgeControlPoints(*e.parent, *e.child, wn, wc);
    e.width = std::fabs(wc);
    std::array<Vec2, strokeSections>& line = lines_[i];
    for (std::size_t k = 0; k < strokeSections; ++k) {
      line[k] = evaluateSpline(static_cast<float>(k) / static_cast<float>(strokeSegments), points);
    }
    e.box = LineBox::of(line[0]);
    for (std::size_t r = 0; r < kRuns; ++r) {
      LineBox& run = e.runs[r];
      run = LineBox::of(line[r * kRunLength]);
      for (std::size_t k = r * kRunLength + 1; k <= (r + 1) * kRunLength; ++k) run.add(line[k]);
      e.box.add({run.lowX, run.lowY});
      e.box.add({run.highX, run.highY});
    }
  }

  // Whether the curves of two edges meet where they should not. Edges chained through a node
  // with one child are one path.
  bool meet(std::size_t ia, std::size_t ib) const {
    const Edge& a = edges_[ia];
    const Edge& b = edges_[ib];
    const FlowNode* shared = nullptr;
    if (a.parent == b.parent || a.parent == b.child) shared = a.parent;
    if (a.child == b.parent || a.child == b.child) shared = a.child;
    if (shared != nullptr && shared->children.size() == 1) return false;
    const std::array<Vec2, strokeSections>& la = lines_[ia];
    const std::array<Vec2, strokeSections>& lb = lines_[ib];
    const double near = static_cast<double>(std::max(a.width, b.width)) + slack_;
    // Runs wholly that close to the node two edges share can only meet where they may.
    const auto nearShared = [&](const LineBox& run) {
      if (shared == nullptr) return false;
      const Point node = toPoint(shared->position);
      const double dx = std::max(std::fabs(static_cast<double>(run.lowX) - node.x),
                                 std::fabs(static_cast<double>(run.highX) - node.x));
      const double dy = std::max(std::fabs(static_cast<double>(run.lowY) - node.y),
                                 std::fabs(static_cast<double>(run.highY) - node.y));
      return std::hypot(dx, dy) <= near;
    };
    for (std::size_t ra = 0; ra < kRuns; ++ra) {
      const bool aNear = nearShared(a.runs[ra]);
      for (std::size_t rb = 0; rb < kRuns; ++rb) {
        if (!a.runs[ra].overlaps(b.runs[rb])) continue;
        if (aNear && nearShared(b.runs[rb])) continue;
        for (std::size_t i = ra * kRunLength; i < (ra + 1) * kRunLength; ++i) {
          LineBox sa = LineBox::of(la[i]);
          sa.add(la[i + 1]);
          if (!sa.overlaps(b.runs[rb])) continue;
          for (std::size_t k = rb * kRunLength; k < (rb + 1) * kRunLength; ++k) {
            LineBox sb = LineBox::of(lb[k]);
            sb.add(lb[k + 1]);
            if (!sa.overlaps(sb)) continue;
            Point at;
            if (!segmentsMeet(toPoint(la[i]), toPoint(la[i + 1]), toPoint(lb[k]),
                              toPoint(lb[k + 1]), at)) {
              continue;
            }
            if (shared != nullptr) {
              const Point node = toPoint(shared->position);
              if (std::hypot(at.x - node.x, at.y - node.y) <= near) continue;
            }
            return true;
          }
        }
      }
    }
    return false;
  }

  float minWidth_, maxWidth_;
  double slack_;
  float total_;
  std::vector<Edge> edges_;
  std::vector<std::array<Vec2, strokeSections>> lines_;
  std::vector<std::uint8_t> dirty_;
  UniformGrid grid_;
};

}  // namespace

std::size_t separateCurves(FlowNode* root, NodeArena& arena, float minWidth, float maxWidth,
                           double slack, int rounds, int threads) {
  if (root == nullptr || !root->hasChildren()) return 0;
  Curves curves(root, minWidth, maxWidth, slack);
  std::vector<std::uint8_t> split;
  const int workers = layoutThreads(threads);
  for (int round = 0; round < rounds; ++round) {
    if (curves.check(split, workers) == 0) return 0;
    curves.splitMarked(split, arena);
  }
  return curves.check(split, workers);
}

}  // namespace flowmap
