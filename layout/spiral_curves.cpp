#include "layout/spiral_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "layout/edge_curve.h"
#include "layout/parallel.h"
#include "layout/segment_math.h"
#include "layout/uniform_grid.h"
#include "tree/walk.h"

namespace flowmap {

namespace {

using spiral::Point;

Point toPoint(Vec2 v) {
  return {static_cast<double>(v.x), static_cast<double>(v.y)};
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

double pointSegmentDistance(Point p, Point a, Point b) {
  double t = 0.0;
  const Point offset = spiral::nearestOffset(p, a, b, t);
  return std::hypot(offset.x, offset.y);
}

double segmentDistance(Point a, Point b, Point c, Point d) {
  if (spiral::segmentsMeet(a, b, c, d)) return 0.0;
  return std::min(std::min(pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d)),
                  std::min(pointSegmentDistance(c, a, b), pointSegmentDistance(d, a, b)));
}

// Whether segments ab and cd are clearly farther apart than reach: by more than any rounding
// of segmentDistance, which this leaves uncalled (hypot is slow) for the many that are.
bool clearlyApart(Point a, Point b, Point c, Point d, double reach) {
  const auto square = [](Point p, Point s0, Point s1) {
    double t = 0.0;
    const Point offset = spiral::nearestOffset(p, s0, s1, t);
    return offset.x * offset.x + offset.y * offset.y;
  };
  const double apart2 = std::min(std::min(square(a, c, d), square(b, c, d)),
                                 std::min(square(c, a, b), square(d, a, b)));
  return apart2 > reach * reach * (1.0 + 1e-9) && !spiral::segmentsMeet(a, b, c, d);
}

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// One edge, known by its child (every node has one edge above it), as it will be drawn.
struct Edge {
  FlowNode* parent;
  FlowNode* child;
  std::size_t index;  // of child in parent's list
  std::array<Vec2, 4> points{};
  float width = 0.0f;
  // The curve from points[1] to points[2] is a cubic Bezier curve, inside the hull of its
  // four control points: no farther from its chord than deviation, and inside box.
  double deviation = 0.0;
  LineBox box{};
  std::int32_t line = -1;  // its drawn centre line in lines_, once drawn
};

// Whether every point of the box lies within reach of p.
bool within(const LineBox& box, Vec2 p, double reach) {
  const Point node = toPoint(p);
  const double dx = std::max(std::fabs(static_cast<double>(box.lowX) - node.x),
                             std::fabs(static_cast<double>(box.highX) - node.x));
  const double dy = std::max(std::fabs(static_cast<double>(box.lowY) - node.y),
                             std::fabs(static_cast<double>(box.highY) - node.y));
  return dx * dx + dy * dy <= reach * reach;
}

struct Line {
  std::array<Vec2, strokeSections> points;
  std::array<LineBox, kRuns> runs;
};

class Curves {
 public:
  Curves(FlowNode* root, float minWidth, float maxWidth, double slack, double shortest)
      : minWidth_(minWidth),
        maxWidth_(maxWidth),
        slack_(slack),
        shortest_(shortest),
        total_(root->flow) {
    walkTree(NodeFrame(root), [&](NodeFrame<FlowNode>& frame, FlowNode* child, std::size_t index) {
      edges_.push_back({frame.node, child, index});
    });
    dirty_.assign(edges_.size(), 1);
  }

  // Checks the edges marked dirty against all; marks in split every edge whose curve meets
  // another's where it should not and returns how many are marked. An edge needs one such
  // meeting to be split, so each edge looks for the first and no further: where strokes
  // wider than the gaps between them crowd together, nearly every pair meets, and finding
  // each meeting would cost the square of the edges there.
  std::size_t check(std::vector<std::uint8_t>& split, int threads) {
    std::vector<std::uint32_t> dirty;
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      if (dirty_[i]) dirty.push_back(static_cast<std::uint32_t>(i));
    }
    zone_.resize(edges_.size(), nullptr);
    parallelFor(dirty.size(), threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) shape(dirty[k]);
    });
    buildGrids(dirty.size() == edges_.size());
    scale_ = 0.0;
    for (const Edge& e : edges_) {
      for (const Vec2 p : {e.points[1], e.points[2]})
        scale_ = std::max(
            {scale_, std::fabs(static_cast<double>(p.x)), std::fabs(static_cast<double>(p.y))});
    }
    // Each edge writes only its own entries: the same whatever the threads do.
    std::vector<std::uint8_t> found(edges_.size(), 0);
    // For each edge, the first in its scan that may meet it. The second scan starts there:
    // none before it can.
    std::vector<std::uint32_t> first(edges_.size(), kNone);
    const auto eachEdge = [&](auto&& pairs, bool again) {
      parallelFor(edges_.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t e = begin; e < end; ++e) {
          // An edge found with no pair that may meet the first time meets none.
          if (again && !found[e]) continue;
          const std::uint32_t pair =
              findPair(static_cast<std::uint32_t>(e), again ? first[e] : kNone, pairs);
          found[e] = pair != kNone;
          if (!again) first[e] = pair;
        }
      });
    };
    // Only the curves that may meet another are drawn out.
    eachEdge([](std::uint32_t, std::uint32_t) { return true; }, false);
    std::vector<std::uint32_t> toDraw;
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      if (!found[i] || edges_[i].line >= 0) continue;
      edges_[i].line = static_cast<std::int32_t>(lines_.size() + toDraw.size());
      toDraw.push_back(static_cast<std::uint32_t>(i));
    }
    lines_.resize(lines_.size() + toDraw.size());
    parallelFor(toDraw.size(), threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) draw(toDraw[k]);
    });
    // An edge undrawn found none that may meet it near its own curve, so its curve meets none.
    eachEdge(
        [&](std::uint32_t i, std::uint32_t j) {
          return edges_[i].line >= 0 && edges_[j].line >= 0 && meet(i, j);
        },
        true);
    split = std::move(found);
    std::size_t marked = 0;
    for (const std::uint8_t s : split) marked += s;
    return marked;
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
      // Halves shorter than the shortest piece bring the curve no closer to its chord; they
      // only add curves that step back past their own length.
      const double length = std::hypot(static_cast<double>(c->position.x - n->position.x),
                                       static_cast<double>(c->position.y - n->position.y));
      if (!(length >= 2.0 * shortest_)) continue;
      const Vec2 middle{(n->position.x + c->position.x) * 0.5f,
                        (n->position.y + c->position.y) * 0.5f};
      // Its box is the caller's, made where the tree ends up.
      FlowNode* route = arena.makeNode("edge_route", c->flow, middle, nullptr, NodeKind::EdgeRoute);
      route->side = c->side;
      n->children[edges_[i].index] = route;
      route->parent = n;
      route->hasParent = true;
      route->addChild(c);
      edges_[i].child = route;
      edges_.push_back({route, c, 0});
      // A curve reads its nodes, the parent's parent and the heaviest children of both ends.
      touched.insert(n);
      touched.insert(n->hasParent ? n->parent : n);
      touched.insert(route);
      touched.insert(c);
    }
    dirty_.assign(edges_.size(), 0);
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      if (touched.count(edges_[i].parent) != 0) {
        dirty_[i] = 1;
        edges_[i].line = -1;
      }
    }
  }

 private:
  // The control points, width and hull of an edge.
  void shape(std::size_t i) {
    Edge& e = edges_[i];
    const float wn = flowWidth(e.parent->flow, total_, minWidth_, maxWidth_);
    const float wc = flowWidth(e.child->flow, total_, minWidth_, maxWidth_);
    e.points = edgeControlPoints(*e.parent, *e.child, wn, wc, spiralStepBack(maxWidth_));
    e.width = std::fabs(wc);
    const std::array<Vec2, 4>& p = e.points;
    const Point b0 = toPoint(p[1]), b3 = toPoint(p[2]);
    const BezierInner inner = bezierInner(p);
    const Point b1{inner.x1, inner.y1}, b2{inner.x2, inner.y2};
    // The drawn points are rounded to floats on the way: a little more room.
    double size = 0.0;
    for (const Point q : {b0, b1, b2, b3}) size = std::max({size, std::fabs(q.x), std::fabs(q.y)});
    const double rounding = size * 1e-5;
    e.deviation =
        std::max(pointSegmentDistance(b1, b0, b3), pointSegmentDistance(b2, b0, b3)) + rounding;
    const auto low = [&](double v) { return static_cast<float>(v - rounding); };
    const auto high = [&](double v) { return static_cast<float>(v + rounding); };
    e.box = {low(std::min({b0.x, b1.x, b2.x, b3.x})), low(std::min({b0.y, b1.y, b2.y, b3.y})),
             high(std::max({b0.x, b1.x, b2.x, b3.x})), high(std::max({b0.y, b1.y, b2.y, b3.y}))};
    zone_[i] = within(e.box, e.parent->position, static_cast<double>(e.width) + slack_) ? e.parent
                                                                                        : nullptr;
  }

  void buildGrids(bool allDirty) {
    LineBox all = edges_[0].box;
    for (const Edge& e : edges_) {
      all.add({e.box.lowX, e.box.lowY});
      all.add({e.box.highX, e.box.highY});
    }
    const double width = static_cast<double>(all.highX) - static_cast<double>(all.lowX);
    const double height = static_cast<double>(all.highY) - static_cast<double>(all.lowY);
    const double even = std::sqrt(width * height / static_cast<double>(edges_.size())) * 2.0;
    for (const bool onlyDirty : {false, true}) {
      // With every edge dirty no edge looks among the dirty alone.
      if (onlyDirty && allDirty) break;
      (onlyDirty ? dirtyGrid_ : grid_)
          .build(edges_.size(), even, static_cast<double>(all.lowX), static_cast<double>(all.lowY),
                 static_cast<double>(all.highX), static_cast<double>(all.highY),
                 [&](std::size_t i, double& x0, double& y0, double& x1, double& y1) {
                   x0 = static_cast<double>(edges_[i].box.lowX);
                   y0 = static_cast<double>(edges_[i].box.lowY);
                   x1 = static_cast<double>(edges_[i].box.highX);
                   y1 = static_cast<double>(edges_[i].box.highY);
                   return !onlyDirty || dirty_[i] != 0;
                 });
    }
  }

  // The node two edges share, if any.
  const FlowNode* sharedNode(const Edge& a, const Edge& b) const {
    if (a.parent == b.parent || a.parent == b.child) return a.parent;
    if (a.child == b.parent || a.child == b.child) return a.child;
    return nullptr;
  }

  // Whether the curves of edges i and j may meet: their hulls overlap and their chords come
  // closer than both curves can stray from them. Edges chained through a node with one
  // child are one path.
  bool mayMeet(std::uint32_t i, std::uint32_t j) const {
    // Two edges of one split, each wholly within its own width of it, are within the wider
    // one's too (below): told apart without touching the edges, which in a crowd round the
    // source is nearly every pair.
    if (zone_[i] != nullptr && zone_[i] == zone_[j]) return false;
    const Edge& a = edges_[i];
    const Edge& o = edges_[j];
    if (!a.box.overlaps(o.box)) return false;
    const FlowNode* shared = sharedNode(a, o);
    if (shared != nullptr && shared->children.size() == 1) return false;
    // Wholly within the widths of the split they share, they may meet anywhere (strokes
    // wider than the map, all from the source).
    const double near = static_cast<double>(std::max(a.width, o.width)) + slack_;
    if (shared != nullptr && within(a.box, shared->position, near) &&
        within(o.box, shared->position, near)) {
      return false;
    }
    const Point a1 = toPoint(a.points[1]), a2 = toPoint(a.points[2]);
    const Point o1 = toPoint(o.points[1]), o2 = toPoint(o.points[2]);
    const double reach = a.deviation + o.deviation;
    if (spiral::apartByLines(a1, a2, o1, o2, reach, scale_) ||
        clearlyApart(a1, a2, o1, o2, reach)) {
      return false;
    }
    return !(segmentDistance(a1, a2, o1, o2) > reach);
  }

  // Looks through the pairs of edge e whose curves may meet, each as (i, j), until test(i, j)
  // says yes; returns the other edge of that pair, or kNone. A pair has a dirty edge first, of
  // two dirty edges the earlier; two edges not dirty were checked before. A dirty edge looks
  // among all, one not dirty among the dirty. The scan passes over the edges before from.
  // Where two curves meet, that point lies within e's deviation of its chord and inside the
  // other's box: the search reaches that far from the chord and no farther, where e's own box
  // would take in a crowd that its curve never comes near.
  template <class Test>
  std::uint32_t findPair(std::uint32_t e, std::uint32_t from, const Test& test) const {
    const Edge& edge = edges_[e];
    const Point from1 = toPoint(edge.points[1]), from2 = toPoint(edge.points[2]);
    bool waiting = from != kNone;
    std::uint32_t pair = kNone;
    (dirty_[e] ? grid_ : dirtyGrid_)
        .forEachNearSegmentUntil(from1.x, from1.y, from2.x, from2.y, edge.deviation,
                                 [&](std::uint32_t x) {
                                   if (waiting) {
                                     if (x != from) return false;
                                     waiting = false;
                                   }
                                   if (x == e) return false;
                                   const bool first = dirty_[e] && (!dirty_[x] || e < x);
                                   const std::uint32_t i = first ? e : x;
                                   const std::uint32_t j = first ? x : e;
                                   if (!dirty_[i] || !mayMeet(i, j) || !test(i, j)) return false;
                                   pair = x;
                                   return true;
                                 });
    return pair;
  }

  void draw(std::size_t i) {
    const Edge& e = edges_[i];
    Line& line = lines_[static_cast<std::size_t>(e.line)];
    for (std::size_t k = 0; k < strokeSections; ++k) {
      line.points[k] =
          evaluateSpline(static_cast<float>(k) / static_cast<float>(strokeSegments), e.points);
    }
    for (std::size_t r = 0; r < kRuns; ++r) {
      LineBox& run = line.runs[r];
      run = LineBox::of(line.points[r * kRunLength]);
      for (std::size_t k = r * kRunLength + 1; k <= (r + 1) * kRunLength; ++k) {
        run.add(line.points[k]);
      }
    }
  }

  // Whether the drawn curves of two edges meet where they should not: anywhere, for edges
  // with no node in common; farther from the split they share than both widths and slack.
  bool meet(std::size_t ia, std::size_t ib) const {
    const Edge& a = edges_[ia];
    const Edge& b = edges_[ib];
    const FlowNode* shared = sharedNode(a, b);
    const Line& la = lines_[static_cast<std::size_t>(a.line)];
    const Line& lb = lines_[static_cast<std::size_t>(b.line)];
    const double near = static_cast<double>(std::max(a.width, b.width)) + slack_;
    // Runs wholly that close to the node two edges share can only meet where they may.
    const auto nearShared = [&](const LineBox& run) {
      return shared != nullptr && within(run, shared->position, near);
    };
    for (std::size_t ra = 0; ra < kRuns; ++ra) {
      const bool aNear = nearShared(la.runs[ra]);
      for (std::size_t rb = 0; rb < kRuns; ++rb) {
        if (!la.runs[ra].overlaps(lb.runs[rb])) continue;
        if (aNear && nearShared(lb.runs[rb])) continue;
        for (std::size_t i = ra * kRunLength; i < (ra + 1) * kRunLength; ++i) {
          LineBox sa = LineBox::of(la.points[i]);
          sa.add(la.points[i + 1]);
          if (!sa.overlaps(lb.runs[rb])) continue;
          for (std::size_t k = rb * kRunLength; k < (rb + 1) * kRunLength; ++k) {
            LineBox sb = LineBox::of(lb.points[k]);
            sb.add(lb.points[k + 1]);
            if (!sa.overlaps(sb)) continue;
            Point at;
            if (!spiral::segmentsMeet(toPoint(la.points[i]), toPoint(la.points[i + 1]),
                                      toPoint(lb.points[k]), toPoint(lb.points[k + 1]), &at)) {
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
  double shortest_;
  float total_;
  std::vector<Edge> edges_;
  // Lines are large: kept where they are made, not copied over as a vector would as it grows.
  std::deque<Line> lines_;
  std::vector<std::uint8_t> dirty_;
  // For each edge, its split when the edge lies wholly within its own width of it, else null.
  std::vector<const FlowNode*> zone_;
  UniformGrid grid_, dirtyGrid_;  // of all edges, of the dirty ones
  double scale_ = 0.0;            // no chord's ends are larger
};

}  // namespace

std::size_t separateCurves(FlowNode* root, NodeArena& arena, float minWidth, float maxWidth,
                           double slack, double shortest, int rounds, int threads) {
  if (root == nullptr || !root->hasChildren()) return 0;
  Curves curves(root, minWidth, maxWidth, slack, shortest);
  std::vector<std::uint8_t> split;
  const int workers = layoutThreads(threads);
  std::size_t meeting = curves.check(split, workers);
  for (int round = 0; round < rounds && meeting > 0; ++round) {
    curves.splitMarked(split, arena);
    const std::size_t after = curves.check(split, workers);
    // Splitting that does not lessen the edges meeting (strokes wider than the gaps between
    // them, say) would only multiply the edges, round after round.
    if (after >= meeting) return after;
    meeting = after;
  }
  return meeting;
}

}  // namespace flowmap
