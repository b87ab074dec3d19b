#include "layout/spiral_sweep.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <set>
#include <utility>

#include "layout/portable_math.h"
#include "layout/segment_math.h"
#include "layout/uniform_grid.h"

namespace flowmap {

namespace {

constexpr double kTwoPi = 2.0 * kPi;

// phi in (-pi, pi].
double normalizeAngle(double phi) {
  while (phi > kPi) phi -= kTwoPi;
  while (phi <= -kPi) phi += kTwoPi;
  return phi;
}

// How far b lies counter-clockwise of a, in [0, 2 pi).
double ccwGap(double a, double b) {
  double d = b - a;
  while (d < 0.0) d += kTwoPi;
  while (d >= kTwoPi) d -= kTwoPi;
  return d;
}

struct JoinEvent {
  double rho;
  std::uint64_t sequence;
  std::int32_t a;  // clockwise node
  std::int32_t b;  // its counter-clockwise neighbour
};

// Highest rho first; of equal ones, the one scheduled first.
struct LaterJoin {
  bool operator()(const JoinEvent& x, const JoinEvent& y) const {
    if (x.rho != y.rho) return x.rho < y.rho;
    return x.sequence > y.sequence;
  }
};

class Sweep {
 public:
  Sweep(const std::vector<PolarPlace>& places, const SweepOptions& options)
      : places_(places), options_(options), k_(options.tanAlpha) {
    // Every join takes two nodes off the wavefront and puts one back: fewer joins than places.
    tree_.nodes.reserve(2 * places.size() + 1);
    tree_.nodes.resize(places.size());
    double lowX = 0.0, lowY = 0.0, highX = 0.0, highY = 0.0;
    for (std::size_t i = 0; i < places.size(); ++i) {
      SpiralNode& node = tree_.nodes[i];
      node.rho = places[i].rho;
      node.phi = places[i].phi;
      node.flow = places[i].flow;
      lowX = std::min(lowX, places[i].x);
      lowY = std::min(lowY, places[i].y);
      highX = std::max(highX, places[i].x);
      highY = std::max(highY, places[i].y);
    }
    if (options.gap > 0.0) {
      const double area = (highX - lowX) * (highY - lowY);
      const double cell = std::sqrt(area / static_cast<double>(places.size() + 1)) * 2.0;
      placeGrid_.build(places.size(), cell, lowX, lowY, highX, highY,
                       [&](std::size_t i, double& x0, double& y0, double& x1, double& y1) {
                         x0 = x1 = places[i].x;
                         y0 = y1 = places[i].y;
                         return true;
                       });
    }
  }

  SpiralTree run() {
    const std::int32_t count = static_cast<std::int32_t>(tree_.nodes.size());
    struct Key {
      double rho, phi;
      std::int32_t id;
    };
    std::vector<Key> keys;
    keys.reserve(tree_.nodes.size());
    for (std::int32_t i = 0; i < count; ++i) {
      // Places at the source hang straight under it.
      if (std::isinf(tree_.nodes[i].rho)) {
        tree_.roots.push_back(i);
      } else {
        keys.push_back({tree_.nodes[i].rho, tree_.nodes[i].phi, i});
      }
    }
    // Outside in; on one circle by angle, then by number, so ties have one order.
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
      if (x.rho != y.rho) return x.rho > y.rho;
      if (x.phi != y.phi) return x.phi < y.phi;
      return x.id < y.id;
    });
    std::vector<std::int32_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].id;
    std::size_t next = 0;
    while (next < order.size() || !joins_.empty()) {
      // A place on the same circle as a join comes first: it may take the join's nodes.
      if (next < order.size() &&
          (joins_.empty() || tree_.nodes[order[next]].rho >= joins_.top().rho)) {
        placeEvent(order[next++]);
        continue;
      }
      const JoinEvent event = joins_.top();
      const bool valid = isActive(event.a) && isActive(event.b) && event.a != event.b &&
                         successor(event.a) == event.b;
      if (valid && placeNearJoin(event, order, next)) {
        placeEvent(order[next++]);
        continue;
      }
      joins_.pop();
      if (valid) joinEvent(event);
    }
    for (const auto& [phi, id] : front_) tree_.roots.push_back(id);
    for (std::int32_t id : tree_.roots) tree_.nodes[id].parent = kSource;
    return std::move(tree_);
  }

 private:
  using Front = std::set<std::pair<double, std::int32_t>>;

  // slots_[id] is meaningful only while active_[id] is set.
  bool isActive(std::int32_t id) const {
    return static_cast<std::size_t>(id) < active_.size() && active_[id];
  }

  void activate(std::int32_t id) {
    const std::size_t size = static_cast<std::size_t>(id) + 1;
    if (slots_.size() < size) {
      slots_.resize(std::max(size, tree_.nodes.capacity()));
      active_.resize(slots_.size(), 0);
    }
    slots_[id] = front_.insert({tree_.nodes[id].phi, id}).first;
    active_[id] = 1;
  }

  void deactivate(std::int32_t id) {
    front_.erase(slots_[id]);
    active_[id] = 0;
  }

  std::int32_t successor(std::int32_t id) const {
    auto it = std::next(slots_[id]);
    if (it == front_.end()) it = front_.begin();
    return it->second;
  }

  std::int32_t predecessor(std::int32_t id) const {
    auto it = slots_[id];
    if (it == front_.begin()) it = front_.end();
    return std::prev(it)->second;
  }

  // Where the facing spirals of a and b (b counter-clockwise of a by gap) meet.
  double joinRho(std::int32_t a, std::int32_t b, double gap) const {
    return (tree_.nodes[a].rho + tree_.nodes[b].rho) * 0.5 - gap / (2.0 * k_);
  }

  // Whether a place other than the two given lies within radius of the segment ab.
  bool placeNear(double ax, double ay, double bx, double by, double radius, std::int32_t one,
                 std::int32_t other) const {
    bool found = false;
    placeGrid_.forEach(std::min(ax, bx) - radius, std::min(ay, by) - radius,
                       std::max(ax, bx) + radius, std::max(ay, by) + radius,
                       [&](std::uint32_t item) {
                         const std::int32_t i = static_cast<std::int32_t>(item);
                         if (found || i == one || i == other || std::isinf(places_[i].rho)) return;
                         const double dx = bx - ax, dy = by - ay;
                         const double length2 = dx * dx + dy * dy;
                         const double px = places_[i].x - ax, py = places_[i].y - ay;
                         double t = length2 > 0.0 ? (px * dx + py * dy) / length2 : 0.0;
                         t = std::clamp(t, 0.0, 1.0);
                         const double ex = px - t * dx, ey = py - t * dy;
                         found = ex * ex + ey * ey < radius * radius;
                       });
    return found;
  }

  static void toPlane(double rho, double phi, double& x, double& y) {
    const spiral::Point p = spiral::polarPoint(rho, phi);
    x = p.x;
    y = p.y;
  }

  // Whether a place yet to come lies just inside the circle and so close to the point where
  // a and b would meet that the paths into that point would pass it: then the places in that
  // band come first, so such a place takes a and b itself.
  bool placeNearJoin(const JoinEvent& event, const std::vector<std::int32_t>& order,
                     std::size_t next) {
    if (next >= order.size() || options_.gap <= 0.0) return false;
    const double reach = std::max(clearance(event.a), clearance(event.b));
    const double r = portableExp(event.rho);
    const double band = event.rho - reach / r;
    double x = 0.0, y = 0.0;
    bool located = false;
    for (std::size_t i = next; i < order.size(); ++i) {
      const PolarPlace& place = places_[order[i]];
      if (place.rho < band) return false;
      if (!located) {
        const double gap = ccwGap(tree_.nodes[event.a].phi, tree_.nodes[event.b].phi);
        const double turn = std::clamp(k_ * (tree_.nodes[event.a].rho - event.rho), 0.0, gap);
        toPlane(event.rho, tree_.nodes[event.a].phi + turn, x, y);
        located = true;
      }
      const double dx = place.x - x, dy = place.y - y;
      if (dx * dx + dy * dy < reach * reach) return true;
    }
    return false;
  }

  double clearance(std::int32_t id) const {
    if (options_.gap <= 0.0 && options_.halfWidthBase == 0.0 && options_.halfWidthShare == 0.0) {
      return 0.0;
    }
    double share = options_.totalFlow > 0.0 ? tree_.nodes[id].flow / options_.totalFlow : 0.0;
    share = std::clamp(share, 0.0, 1.0);
    return std::fabs(options_.halfWidthBase + share * options_.halfWidthShare) + options_.gap;
  }

  void adopt(std::int32_t parent, std::int32_t child, double turn) {
    SpiralNode& c = tree_.nodes[child];
    c.parent = parent;
    c.turn = turn;
    tree_.nodes[parent].children.push_back(child);
    tree_.nodes[parent].flow += c.flow;
    deactivate(child);
  }

  // Whether p (active, just placed) takes its neighbour q, q lying gap counter-clockwise of p
  // (side +1) or clockwise of it (side -1). Inside q's spiral region the path is the straight
  // log-polar line from q to p, which stays inside that region. With margin, a q whose region
  // passes p within q's clearance is taken too: its path follows q's spiral down to p's circle,
  // then the circle to p. Both lie where no other path can come: the spiral inside q's region,
  // the arc on the sweep circle between q's region and p.
  bool capture(std::int32_t p, std::int32_t q, double gap, int side, bool margin) {
    if (q == p) return false;
    const SpiralNode& qn = tree_.nodes[q];
    const SpiralNode& pn = tree_.nodes[p];
    const std::int32_t a = side > 0 ? p : q;
    const std::int32_t b = side > 0 ? q : p;
    const double meet = joinRho(a, b, gap);
    const double lower = std::min(qn.rho, pn.rho);
    // Not a join below both: one lies in the other's region. The sweep only ever leaves p
    // lowest, so q is the one.
    const double turn = side > 0 ? -gap : gap;  // from q to p
    if (!(meet < lower)) {
      adopt(p, q, turn);
      return true;
    }
    if (!margin) return false;
    const double spiral = k_ * (qn.rho - pn.rho);
    const double excess = gap - spiral;  // > 0 here
    if (excess >= kPi / 2.0) return false;
    // Only places take with a margin, and a place knows its distance from the source.
    const double r = std::hypot(places_[p].x, places_[p].y);
    const double distance = r * excess / std::sqrt(1.0 + k_ * k_);
    const double reach = clearance(q);
    if (!(distance < reach)) return false;
    const double bend = side > 0 ? -spiral : spiral;
    // The arc from q's spiral to p must not pass another place (one that comes just after p,
    // say, which may take q instead).
    double bx = 0.0, by = 0.0;
    toPlane(pn.rho, qn.phi + bend, bx, by);
    if (placeNear(bx, by, places_[p].x, places_[p].y, reach, p, q)) return false;
    adopt(p, q, turn);
    SpiralNode& c = tree_.nodes[q];
    c.bent = spiral > 0.0;
    c.bend = bend;
    return true;
  }

  // Takes neighbours into p while they lie in (or, for the first on each side with margin,
  // near) its region.
  void captureNeighbours(std::int32_t p, bool margin) {
    bool marginLeft = margin;
    bool marginRight = margin;
    for (;;) {
      if (front_.size() < 2) return;
      const std::int32_t u = predecessor(p);
      const std::int32_t v = successor(p);
      const double phi = tree_.nodes[p].phi;
      const double gapU = ccwGap(tree_.nodes[u].phi, phi);
      const double gapV = ccwGap(phi, tree_.nodes[v].phi);
      // With one other node the two sides are the same node: try the nearer way first.
      bool took = false;
      if (u == v && gapV < gapU) {
        took = capture(p, v, gapV, +1, marginRight) || capture(p, u, gapU, -1, marginLeft);
      } else {
        if (capture(p, u, gapU, -1, marginLeft)) {
          marginLeft = false;
          took = true;
        } else if (capture(p, v, gapV, +1, marginRight)) {
          marginRight = false;
          took = true;
        }
      }
      if (!took) return;
      if (u == v) marginLeft = marginRight = false;
    }
  }

  void schedule(std::int32_t a, std::int32_t b) {
    if (a == b) return;
    const double gap = ccwGap(tree_.nodes[a].phi, tree_.nodes[b].phi);
    const double rho = joinRho(a, b, gap);
    if (!(rho < std::min(tree_.nodes[a].rho, tree_.nodes[b].rho))) return;
    if (rho < options_.stopRho) return;
    joins_.push({rho, sequence_++, a, b});
  }

  void scheduleAround(std::int32_t id) {
    if (front_.size() < 2) return;
    const std::int32_t u = predecessor(id);
    const std::int32_t v = successor(id);
    // With two nodes on the wavefront both ways round are pairs.
    schedule(u, id);
    schedule(id, v);
  }

  void placeEvent(std::int32_t p) {
    activate(p);
    captureNeighbours(p, true);
    scheduleAround(p);
  }

  void joinEvent(const JoinEvent& event) {
    const std::int32_t a = event.a;
    const std::int32_t b = event.b;
    const double gap = ccwGap(tree_.nodes[a].phi, tree_.nodes[b].phi);
    // The meeting point, kept on the arc from a to b so the wavefront stays in order.
    const double turnA = std::clamp(k_ * (tree_.nodes[a].rho - event.rho), 0.0, gap);
    SpiralNode join;
    join.rho = event.rho;
    join.phi = normalizeAngle(tree_.nodes[a].phi + turnA);
    join.join = true;
    const std::int32_t id = static_cast<std::int32_t>(tree_.nodes.size());
    tree_.nodes.push_back(std::move(join));
    adopt(id, a, turnA);
    adopt(id, b, -(gap - turnA));
    activate(id);
    captureNeighbours(id, false);
    scheduleAround(id);
  }

  const std::vector<PolarPlace>& places_;
  const SweepOptions& options_;
  double k_;
  UniformGrid placeGrid_;
  SpiralTree tree_;
  Front front_;
  std::vector<Front::iterator> slots_;
  std::vector<std::uint8_t> active_;
  std::priority_queue<JoinEvent, std::vector<JoinEvent>, LaterJoin> joins_;
  std::uint64_t sequence_ = 0;
};

}  // namespace

SpiralTree sweepSpiralTree(const std::vector<PolarPlace>& places, const SweepOptions& options) {
  return Sweep(places, options).run();
}

}  // namespace flowmap
