#include "layout/spiral_smooth.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/parallel.h"
#include "layout/portable_math.h"
#include "layout/segment_math.h"
#include "layout/uniform_grid.h"

namespace flowmap {

namespace {

using spiral::Point;
using spiral::segmentsMeet;

Point at(const PathTree& paths, std::int32_t i) {
  return {paths.x[i], paths.y[i]};
}

// Squared distance from p to segment ab, and the parameter of the nearest point (0 at a).
double pointSegment2(Point p, Point a, Point b, double& t) {
  const Point e = spiral::nearestOffset(p, a, b, t);
  return e.x * e.x + e.y * e.y;
}

double segmentDistance(Point a, Point b, Point c, Point d) {
  if (segmentsMeet(a, b, c, d)) return 0.0;
  double t = 0.0;
  const double m = std::min(std::min(pointSegment2(a, c, d, t), pointSegment2(b, c, d, t)),
                            std::min(pointSegment2(c, a, b, t), pointSegment2(d, a, b, t)));
  return std::sqrt(m);
}

struct Bounds {
  double lowX = std::numeric_limits<double>::infinity();
  double lowY = std::numeric_limits<double>::infinity();
  double highX = -std::numeric_limits<double>::infinity();
  double highY = -std::numeric_limits<double>::infinity();
};

// A grid over some segments, each named by its point (the segment runs to the point's
// parent): item k is segment ids[k]. The cell keeps a few segments in each and is no smaller
// than least.
void buildSegmentGrid(UniformGrid& grid, const PathTree& paths,
                      const std::vector<std::int32_t>& ids, double least) {
  Bounds b;
  for (const std::int32_t i : ids) {
    for (const std::int32_t end : {i, paths.parent[i]}) {
      b.lowX = std::min(b.lowX, paths.x[end]);
      b.lowY = std::min(b.lowY, paths.y[end]);
      b.highX = std::max(b.highX, paths.x[end]);
      b.highY = std::max(b.highY, paths.y[end]);
    }
  }
  if (ids.empty()) b = {0.0, 0.0, 0.0, 0.0};
  const double area = std::max(b.highX - b.lowX, 0.0) * std::max(b.highY - b.lowY, 0.0);
  const double even = std::sqrt(area / static_cast<double>(std::max<std::size_t>(ids.size(), 1)));
  // About one segment a cell: where paths crowd, larger cells hold many segments that a
  // search only passes over. (Searches take the nearest, whatever the order.)
  const double cell = std::max(even, least);
  grid.build(ids.size(), cell, b.lowX, b.lowY, b.highX, b.highY,
             [&](std::size_t item, double& x0, double& y0, double& x1, double& y1) {
               const std::int32_t i = ids[item];
               const std::int32_t p = paths.parent[i];
               x0 = std::min(paths.x[i], paths.x[p]);
               x1 = std::max(paths.x[i], paths.x[p]);
               y0 = std::min(paths.y[i], paths.y[p]);
               y1 = std::max(paths.y[i], paths.y[p]);
               return true;
             });
}

bool adjacent(const PathTree& paths, std::int32_t i, std::int32_t j) {
  const std::int32_t pi = paths.parent[i];
  const std::int32_t pj = paths.parent[j];
  return i == j || pi == j || pj == i || pi == pj;
}

struct SegmentFacts {
  Point pushChild;   // on the segment's own point
  Point pushParent;  // on its parent
};

class Smoother {
 public:
  Smoother(PathTree& paths, const SmoothOptions& options) : paths_(paths), options_(options) {
    const std::size_t n = paths.size();
    childStart_.assign(n + 1, 0);
    for (std::size_t i = 1; i < n; ++i) ++childStart_[paths.parent[i] + 1];
    for (std::size_t i = 1; i <= n; ++i) childStart_[i] += childStart_[i - 1];
    children_.resize(n > 0 ? n - 1 : 0);
    std::vector<std::size_t> fill(childStart_.begin(), childStart_.end() - 1);
    for (std::size_t i = 1; i < n; ++i) {
      children_[fill[paths.parent[i]]++] = static_cast<std::int32_t>(i);
    }
    total_ = 0.0;
    for (std::size_t k = childStart_[0]; k < childStart_[1]; ++k) {
      total_ += std::max(paths.flow[children_[k]], 0.0);
    }
    double sine = 0.0;
    double cosine = 1.0;
    const double limit = std::atan(options.tanAlpha) + kAngleSlack;
    portableSinCos(limit, sine, cosine);
    limitCos_ = cosine;
    limitSin_ = sine;

    // Places never move: one grid for the whole run.
    for (std::size_t i = 0; i < n; ++i) {
      if (paths.kind[i] == PathTree::Kind::Place) places_.push_back(static_cast<std::int32_t>(i));
    }
    if (!places_.empty()) {
      Bounds b;
      for (std::int32_t i : places_) {
        b.lowX = std::min(b.lowX, paths.x[i]);
        b.lowY = std::min(b.lowY, paths.y[i]);
        b.highX = std::max(b.highX, paths.x[i]);
        b.highY = std::max(b.highY, paths.y[i]);
      }
      const double area = (b.highX - b.lowX) * (b.highY - b.lowY);
      const double count = static_cast<double>(places_.size());
      double cell = std::sqrt(area / count) * 2.0;
      // Places on one line: cells along it, or every search would look at them all.
      if (!(cell > 0.0)) cell = std::max(b.highX - b.lowX, b.highY - b.lowY) / count * 2.0;
      if (!(cell > 0.0) || !std::isfinite(cell)) cell = 1.0;
      placeGrid_.build(places_.size(), cell, b.lowX, b.lowY, b.highX, b.highY,
                       [&](std::size_t item, double& x0, double& y0, double& x1, double& y1) {
                         x0 = x1 = paths.x[places_[item]];
                         y0 = y1 = paths.y[places_[item]];
                         return true;
                       });
    }
  }

  bool run() {
    if (paths_.size() < 2 || !(options_.reach > 0.0)) return true;
    facts_.resize(paths_.size());
    moves_.resize(paths_.size());
    reach_.assign(paths_.size(), 0.0);
    length_.assign(paths_.size(), 0.0);
    clear_.assign(paths_.size(), 0.0);
    nearestTo_.assign(paths_.size(), 0);
    // Segments between two fixed points never move: their grid is made once.
    for (std::size_t i = 1; i < paths_.size(); ++i) {
      const bool moves =
          paths_.movable(i) || paths_.movable(static_cast<std::size_t>(paths_.parent[i]));
      (moves ? movingIds_ : fixedIds_).push_back(static_cast<std::int32_t>(i));
    }
    buildSegmentGrid(fixedGrid_, paths_, fixedIds_, options_.reach);
    std::vector<std::int32_t> free;
    for (std::size_t i = 1; i < paths_.size(); ++i) {
      if (paths_.movable(i)) free.push_back(static_cast<std::int32_t>(i));
    }
    const int threads = layoutThreads(options_.threads);
    for (int iteration = 0; iteration < options_.iterations; ++iteration) {
      buildSegmentGrid(movingGrid_, paths_, movingIds_, options_.reach);
      scale_ = 0.0;
      for (std::size_t i = 0; i < paths_.size(); ++i)
        scale_ = std::max({scale_, std::fabs(paths_.x[i]), std::fabs(paths_.y[i])});
      // Every move is made from the positions before the iteration, each written to its own
      // entry: the same whatever the number of threads.
      parallelFor(movingIds_.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
          facts_[movingIds_[k]] = segmentFacts(movingIds_[k]);
      });
      parallelFor(free.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
          moves_[free[k]] = capMove(free[k], moveOf(free[k]));
      });
      // Each segment's clearance once, out to the larger reach of its two ends, rather than
      // once from each end: where strokes crowd the searches are most of the work.
      parallelFor(paths_.size() - 1, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t s = begin + 1; s < end + 1; ++s) {
          const double reach =
              std::max(reach_[s], reach_[static_cast<std::size_t>(paths_.parent[s])]);
          clear_[s] = reach > 0.0 ? clearance(static_cast<std::int32_t>(s), reach) : 0.0;
        }
      });
      parallelFor(free.size(), threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) limitMove(free[k]);
      });
      for (const std::int32_t i : free) {
        paths_.x[i] += moves_[i].x;
        paths_.y[i] += moves_[i].y;
      }
      if (options_.progress &&
          !options_.progress(static_cast<double>(iteration + 1) / options_.iterations)) {
        return false;
      }
    }
    return true;
  }

 private:
  // How far past the spiral angle a path may turn before it is pulled back.
  static constexpr double kAngleSlack = 10.0 * kPi / 180.0;
  static constexpr double kAnglePull = 0.5;
  // A move stays below the distance to the nearest segment divided by this.
  static constexpr double kClearShare = 2.01;

  // The pushes of the places that a segment passes too closely, on its two ends.
  SegmentFacts segmentFacts(std::int32_t i) const {
    const std::int32_t p = paths_.parent[i];
    const Point a = at(paths_, i);
    const Point b = at(paths_, p);
    SegmentFacts facts{{0.0, 0.0}, {0.0, 0.0}};
    if (places_.empty()) return facts;
    const double buffer = std::fabs(paths_.halfWidth[i]) + options_.gap;
    placeGrid_.forEachNearSegment(a.x, a.y, b.x, b.y, buffer, [&](std::uint32_t item) {
      const std::int32_t place = places_[item];
      if (place == i || place == p) return;
      const Point q = at(paths_, place);
      double t = 0.0;
      // From the place to the nearest point of the segment.
      const Point n = spiral::nearestOffset(q, a, b, t);
      const double d2 = n.x * n.x + n.y * n.y;
      if (!(d2 < buffer * buffer)) return;
      const double d = std::sqrt(d2);
      Point away;
      if (d > 0.0) {
        away = {n.x / d, n.y / d};
      } else {
        // On the segment: to its left, a side that is the same every run.
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        away = length > 0.0 ? Point{-dy / length, dx / length} : Point{1.0, 0.0};
      }
      const double depth = buffer - d;
      facts.pushChild.x += (1.0 - t) * depth * away.x;
      facts.pushChild.y += (1.0 - t) * depth * away.y;
      facts.pushParent.x += t * depth * away.x;
      facts.pushParent.y += t * depth * away.y;
    });
    return facts;
  }

  Point moveOf(std::int32_t i) const {
    const std::int32_t p = paths_.parent[i];
    const Point here = at(paths_, i);
    const Point up = at(paths_, p);
    Point push = facts_[i].pushChild;
    // Smoothness and balance: towards the flow-weighted mean of the parent (weighted with
    // all the flow) and the children (each with its own), so a heavy child pulls the path
    // straight and a light one bends it little.
    double weights = 0.0;
    Point sum{0.0, 0.0};
    std::size_t count = 0;
    for (std::size_t k = childStart_[i]; k < childStart_[i + 1]; ++k) {
      const std::int32_t c = children_[k];
      push.x += facts_[c].pushParent.x;
      push.y += facts_[c].pushParent.y;
      ++count;
    }
    const bool weighted = [&] {
      for (std::size_t k = childStart_[i]; k < childStart_[i + 1]; ++k) {
        if (paths_.flow[children_[k]] > 0.0) return true;
      }
      return false;
    }();
    for (std::size_t k = childStart_[i]; k < childStart_[i + 1]; ++k) {
      const std::int32_t c = children_[k];
      const double w = weighted ? std::max(paths_.flow[c], 0.0) : 1.0;
      sum.x += w * paths_.x[c];
      sum.y += w * paths_.y[c];
      weights += w;
    }
    if (count == 0 || !(weights > 0.0)) return {0.0, 0.0};
    const Point target{(weights * up.x + sum.x) / (2.0 * weights),
                       (weights * up.y + sum.y) / (2.0 * weights)};
    const double share = total_ > 0.0 ? std::clamp(paths_.flow[i] / total_, 0.0, 1.0) : 0.0;
    const double step = std::min(1.0, options_.step * (1.0 + share));
    Point move{step * (target.x - here.x) + push.x, step * (target.y - here.y) + push.y};

    // The soft angle limit on the segment to the parent.
    const Point moved{here.x + move.x, here.y + move.y};
    const Point d{moved.x - up.x, moved.y - up.y};
    const Point mid{(moved.x + up.x) * 0.5, (moved.y + up.y) * 0.5};
    const double dl = std::sqrt(d.x * d.x + d.y * d.y);
    const double ml = std::sqrt(mid.x * mid.x + mid.y * mid.y);
    if (dl > 0.0 && ml > 0.0) {
      const Point r{mid.x / ml, mid.y / ml};
      const double cosine = (d.x * r.x + d.y * r.y) / dl;
      if (cosine < limitCos_) {
        const double side = r.x * d.y - r.y * d.x >= 0.0 ? 1.0 : -1.0;
        const Point n{-r.y * side, r.x * side};
        const Point allowed{up.x + dl * (limitCos_ * r.x + limitSin_ * n.x),
                            up.y + dl * (limitCos_ * r.y + limitSin_ * n.y)};
        move.x += kAnglePull * (allowed.x - moved.x);
        move.y += kAnglePull * (allowed.y - moved.y);
      }
    }

    // A join or a point along an edge never stays within a stroke's reach of a place: the
    // pieces that end there would pass it. Pushed straight out of every such place.
    if (!places_.empty()) {
      Point to{here.x + move.x, here.y + move.y};
      const double keep = std::fabs(paths_.halfWidth[i]) + options_.gap;
      placeGrid_.forEach(to.x - keep, to.y - keep, to.x + keep, to.y + keep,
                         [&](std::uint32_t item) {
                           const Point q = at(paths_, places_[item]);
                           const double dx = to.x - q.x, dy = to.y - q.y;
                           const double gap = std::sqrt(dx * dx + dy * dy);
                           if (!(gap < keep)) return;
                           if (gap > 0.0) {
                             to = {q.x + dx * keep / gap, q.y + dy * keep / gap};
                             return;
                           }
                           // On the place: back the way the point came, or up its segment.
                           double ax = here.x - q.x, ay = here.y - q.y;
                           double al = std::sqrt(ax * ax + ay * ay);
                           if (!(al > 0.0)) {
                             ax = up.x - q.x;
                             ay = up.y - q.y;
                             al = std::sqrt(ax * ax + ay * ay);
                           }
                           if (al > 0.0) to = {q.x + ax * keep / al, q.y + ay * keep / al};
                         });
      move = {to.x - here.x, to.y - here.y};
    }
    // Nor does a join come near the source: the paths meet there unjoined, side by side.
    const Point to{here.x + move.x, here.y + move.y};
    const double fromSource = std::sqrt(to.x * to.x + to.y * to.y);
    if (paths_.kind[i] == PathTree::Kind::Join && fromSource < options_.sourceClearance &&
        fromSource > 0.0) {
      const double out = options_.sourceClearance / fromSource;
      move = {to.x * out - here.x, to.y * out - here.y};
    }

    return move;
  }

  // The segments listed near segment ab, out to reach.
  template <class F>
  void forEachSegmentNear(Point a, Point b, double reach, F f) const {
    fixedGrid_.forEachNearSegment(a.x, a.y, b.x, b.y, reach,
                                  [&](std::uint32_t item) { f(fixedIds_[item]); });
    movingGrid_.forEachNearSegment(a.x, a.y, b.x, b.y, reach,
                                   [&](std::uint32_t item) { f(movingIds_[item]); });
  }

  // No two segments that do not touch can meet while every point moves less than half the
  // distance from its segments to the nearest of them. Only segments within twice the move
  // can shorten it, so the search reaches no farther: reach_ holds that for each point, 0 for
  // one that stays.
  Point capMove(std::int32_t i, Point move) {
    reach_[i] = 0.0;
    const double length = std::sqrt(move.x * move.x + move.y * move.y);
    // Too small to see: not worth the search.
    if (!(length > options_.still)) return {0.0, 0.0};
    const double most = options_.reach / kClearShare;
    length_[i] = length;
    if (length > most) {
      move = {move.x * most / length, move.y * most / length};
      length_[i] = most;
    }
    reach_[i] = length_[i] * kClearShare;
    return move;
  }

  // The distance from segment s to the nearest segment that does not touch it, or reach when
  // none is nearer. The nearest of the iteration before is tried first: points move little
  // between iterations, so it is near again, and the search then reaches only that far and
  // spares the exact distance to most of what it passes.
  double clearance(std::int32_t s, double reach) {
    double nearest = reach;
    const Point a = at(paths_, s);
    const Point b = at(paths_, paths_.parent[s]);
    std::int32_t& best = nearestTo_[s];
    const auto consider = [&](std::int32_t j) {
      const Point c = at(paths_, j);
      const Point d = at(paths_, paths_.parent[j]);
      // Boxes farther apart than the nearest so far: no nearer.
      const double gapX = std::max(std::min(c.x, d.x) - std::max(a.x, b.x),
                                   std::min(a.x, b.x) - std::max(c.x, d.x));
      const double gapY = std::max(std::min(c.y, d.y) - std::max(a.y, b.y),
                                   std::min(a.y, b.y) - std::max(c.y, d.y));
      if (gapX >= nearest || gapY >= nearest) return;
      if (spiral::apartByLines(a, b, c, d, nearest, scale_)) return;
      const double distance = segmentDistance(a, b, c, d);
      if (distance < nearest) {
        nearest = distance;
        best = j;
      }
    };
    if (best > 0) consider(best);
    forEachSegmentNear(a, b, nearest, [&](std::int32_t j) {
      if (!adjacent(paths_, s, j)) consider(j);
    });
    return nearest;
  }

  // Shortens the move of point i to below half the clearance of its segments.
  void limitMove(std::int32_t i) {
    const double reach = reach_[i];
    if (!(reach > 0.0)) return;
    double nearest = std::min(reach, clear_[i]);
    for (std::size_t k = childStart_[i]; k < childStart_[i + 1]; ++k)
      nearest = std::min(nearest, clear_[children_[k]]);
    if (!(nearest < reach)) return;
    const double scale = nearest / kClearShare / length_[i];
    moves_[i] = {moves_[i].x * scale, moves_[i].y * scale};
  }

  PathTree& paths_;
  const SmoothOptions& options_;
  std::vector<std::size_t> childStart_;
  std::vector<std::int32_t> children_;
  double total_ = 0.0;
  double scale_ = 0.0;  // no coordinate is larger, during an iteration
  double limitCos_ = 1.0;
  double limitSin_ = 0.0;
  std::vector<std::int32_t> places_;
  UniformGrid placeGrid_;
  std::vector<std::int32_t> fixedIds_;
  std::vector<std::int32_t> movingIds_;
  UniformGrid fixedGrid_;
  UniformGrid movingGrid_;
  std::vector<SegmentFacts> facts_;
  std::vector<Point> moves_;
  std::vector<double> length_;           // each point's move, at most the most a move may be
  std::vector<double> reach_;            // how far each point's search for its clearance goes
  std::vector<double> clear_;            // each segment's clearance, out to its ends' reach
  std::vector<std::int32_t> nearestTo_;  // the segment that gave it, 0 for none
};

}  // namespace

bool smoothPaths(PathTree& paths, const SmoothOptions& options) {
  return Smoother(paths, options).run();
}

std::size_t countSegmentCrossings(const PathTree& paths) {
  if (paths.size() < 3) return 0;
  std::vector<std::int32_t> ids(paths.size() - 1);
  for (std::size_t i = 1; i < paths.size(); ++i) ids[i - 1] = static_cast<std::int32_t>(i);
  UniformGrid grid;
  buildSegmentGrid(grid, paths, ids, 0.0);
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < paths.size(); ++i) {
    const std::int32_t si = static_cast<std::int32_t>(i);
    const Point a = at(paths, si);
    const Point b = at(paths, paths.parent[i]);
    grid.forEach(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                 [&](std::uint32_t item) {
                   const std::int32_t j = static_cast<std::int32_t>(item) + 1;
                   if (j <= si || adjacent(paths, si, j)) return;
                   if (segmentsMeet(a, b, at(paths, j), at(paths, paths.parent[j]))) ++crossings;
                 });
  }
  return crossings;
}

}  // namespace flowmap
