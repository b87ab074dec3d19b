#include "layout/place_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace flowmap {

namespace {

// The groups of one rung, with the sums their centres are made from, so a merge costs the
// same whatever the groups' sizes.
struct Groups {
  std::vector<double> u, v;            // centre, in spans of the stretched plane
  std::vector<double> weight, wu, wv;  // flow above 0, and the positions times it
  std::vector<double> count, su, sv;   // the plain sums, for groups without flow
  std::vector<double> flow;            // every member's flow, for the order of the merges

  std::size_t size() const { return u.size(); }
  void resize(std::size_t n) {
    for (auto* column : {&u, &v, &weight, &wu, &wv, &count, &su, &sv, &flow}) column->resize(n);
  }
  void centre(std::size_t g) {
    if (weight[g] > 0.0) {
      u[g] = wu[g] / weight[g];
      v[g] = wv[g] / weight[g];
    } else {
      u[g] = su[g] / count[g];
      v[g] = sv[g] / count[g];
    }
  }
  void absorb(std::size_t g, std::size_t h) {
    weight[g] += weight[h];
    wu[g] += wu[h];
    wv[g] += wv[h];
    count[g] += count[h];
    su[g] += su[h];
    sv[g] += sv[h];
    flow[g] += flow[h];
    centre(g);
  }
  void copy(std::size_t to, const Groups& from, std::size_t g) {
    u[to] = from.u[g];
    v[to] = from.v[g];
    weight[to] = from.weight[g];
    wu[to] = from.wu[g];
    wv[to] = from.wv[g];
    count[to] = from.count[g];
    su[to] = from.su[g];
    sv[to] = from.sv[g];
    flow[to] = from.flow[g];
  }
};

// Square cells of one side over the plane, each a list of the groups whose centre lies in it,
// found through an open-addressed table: a group moves cell in constant time as it grows.
class CellGrid {
 public:
  void reset(std::size_t groups, double side) {
    side_ = side;
    std::size_t capacity = 16;
    while (capacity < 2 * groups) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    next_.assign(groups, kNone);
    prev_.assign(groups, kNone);
    slotOf_.assign(groups, kNone);
  }

  void insert(std::uint32_t g, double u, double v) {
    const std::uint32_t slot = addSlot(cellKey(cell(u), cell(v)));
    next_[g] = slots_[slot].head;
    prev_[g] = kNone;
    if (next_[g] != kNone) prev_[next_[g]] = g;
    slots_[slot].head = g;
    slotOf_[g] = slot;
  }

  void remove(std::uint32_t g) {
    if (prev_[g] != kNone) {
      next_[prev_[g]] = next_[g];
    } else {
      slots_[slotOf_[g]].head = next_[g];
    }
    if (next_[g] != kNone) prev_[next_[g]] = prev_[g];
    slotOf_[g] = kNone;
  }

  // Every group in the cell of (u, v) and the eight around it: all that can lie closer than
  // one side.
  template <typename Visit>
  void forNear(double u, double v, Visit&& visit) const {
    const std::int64_t cx = cell(u), cy = cell(v);
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const std::uint32_t slot = findSlot(cellKey(cx + dx, cy + dy));
        if (slot == kNone) continue;
        for (std::uint32_t g = slots_[slot].head; g != kNone; g = next_[g]) visit(g);
      }
    }
  }

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t head = kNone;
    bool used = false;
  };

  // Kept well inside 32 bits; positions are within a few thousand spans of the corner, so
  // even the smallest rung's cells fit.
  std::int64_t cell(double value) const {
    const double c = std::floor(value / side_);
    return static_cast<std::int64_t>(std::clamp(c, -1073741824.0, 1073741824.0));
  }
  static std::uint64_t cellKey(std::int64_t x, std::int64_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(y);
  }
  static std::uint64_t hash(std::uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 20; }
  std::uint32_t findSlot(std::uint64_t key) const {
    for (std::uint64_t i = hash(key);; ++i) {
      const Slot& slot = slots_[i & mask_];
      if (!slot.used) return kNone;
      if (slot.key == key) return static_cast<std::uint32_t>(i & mask_);
    }
  }
  std::uint32_t addSlot(std::uint64_t key) {
    for (std::uint64_t i = hash(key);; ++i) {
      Slot& slot = slots_[i & mask_];
      if (!slot.used) {
        slot.used = true;
        slot.key = key;
      }
      if (slot.key == key) return static_cast<std::uint32_t>(i & mask_);
    }
  }

  double side_ = 1.0;
  std::vector<Slot> slots_;
  std::uint64_t mask_ = 0;
  std::vector<std::uint32_t> next_, prev_, slotOf_;
};

std::uint32_t findRoot(std::vector<std::uint32_t>& root, std::uint32_t g) {
  std::uint32_t r = g;
  while (root[r] != r) r = root[r];
  while (root[g] != r) {
    const std::uint32_t up = root[g];
    root[g] = r;
    g = up;
  }
  return r;
}

// Merges the groups of one rung until every two centres lie at least radius apart. Fills up
// with each group's group at the next rung (left empty when nothing merged) and replaces
// groups with the next rung's.
void mergeRung(Groups& groups, double radius, std::vector<std::uint32_t>& order, CellGrid& grid,
               std::vector<std::uint32_t>& up) {
  const auto n = static_cast<std::uint32_t>(groups.size());
  grid.reset(n, radius);
  for (std::uint32_t g = 0; g < n; ++g) grid.insert(g, groups.u[g], groups.v[g]);
  std::vector<std::uint32_t> root(n);
  std::iota(root.begin(), root.end(), 0u);
  std::vector<std::uint8_t> alive(n, 1);
  const double limit = radius * radius;
  bool merged = false;
  for (const std::uint32_t g : order) {
    if (!alive[g]) continue;
    while (true) {
      std::uint32_t nearest = 0;
      double best = limit;
      bool found = false;
      grid.forNear(groups.u[g], groups.v[g], [&](std::uint32_t h) {
        if (h == g) return;
        const double du = groups.u[h] - groups.u[g];
        const double dv = groups.v[h] - groups.v[g];
        const double d2 = du * du + dv * dv;
        if (d2 < best || (found && d2 == best && h < nearest)) {
          best = d2;
          nearest = h;
          found = true;
        }
      });
      if (!found) break;
      grid.remove(nearest);
      alive[nearest] = 0;
      root[nearest] = g;
      groups.absorb(g, nearest);
      grid.remove(g);
      grid.insert(g, groups.u[g], groups.v[g]);
      merged = true;
    }
  }
  if (!merged) return;

  up.assign(n, 0);
  std::vector<std::uint32_t> renumber(n, 0xffffffffu);
  std::uint32_t count = 0;
  for (std::uint32_t g = 0; g < n; ++g) {
    const std::uint32_t r = findRoot(root, g);
    if (renumber[r] == 0xffffffffu) renumber[r] = count++;
    up[g] = renumber[r];
  }
  Groups next;
  next.resize(count);
  for (std::uint32_t g = 0; g < n; ++g) {
    if (alive[g]) next.copy(renumber[g], groups, g);
  }
  groups = std::move(next);
  // Survivors keep their turn: sorting a rung of many groups again for the few that merged
  // would cost more than the order is worth.
  std::size_t kept = 0;
  for (const std::uint32_t g : order) {
    if (alive[g]) order[kept++] = renumber[g];
  }
  order.resize(kept);
}

}  // namespace

PlaceHierarchy::PlaceHierarchy(std::span<const Vec2> positions, std::span<const float> flows,
                               float scaleX, float scaleY, float span)
    : placeCount_(positions.size()), scaleX_(scaleX), scaleY_(scaleY), span_(span) {
  if (!(span_ > 0.0f) || !std::isfinite(span_)) span_ = 1.0f;
  // A scale of 0 squashes an axis flat; its distances still count, a little.
  const double sx = std::max(static_cast<double>(scaleX_), 1e-3);
  const double sy = std::max(static_cast<double>(scaleY_), 1e-3);
  const double s = static_cast<double>(span_);
  double lowX = 0.0, lowY = 0.0;
  if (!positions.empty()) {
    lowX = static_cast<double>(positions[0].x);
    lowY = static_cast<double>(positions[0].y);
    for (const Vec2 p : positions) {
      lowX = std::min(lowX, static_cast<double>(p.x));
      lowY = std::min(lowY, static_cast<double>(p.y));
    }
  }
  Groups groups;
  groups.resize(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const double u = (static_cast<double>(positions[i].x) - lowX) / (sx * s);
    const double v = (static_cast<double>(positions[i].y) - lowY) / (sy * s);
    const double flow = static_cast<double>(flows[i]);
    const double w = flow > 0.0 ? flow : 0.0;
    groups.u[i] = u;
    groups.v[i] = v;
    groups.weight[i] = w;
    groups.wu[i] = w * u;
    groups.wv[i] = w * v;
    groups.count[i] = 1.0;
    groups.su[i] = u;
    groups.sv[i] = v;
    groups.flow[i] = flow;
  }
  std::vector<std::uint32_t> order(positions.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return groups.flow[a] > groups.flow[b];
  });
  CellGrid grid;
  up_.resize(static_cast<std::size_t>(kHighestLevel - kLowestLevel + 1));
  for (int level = kLowestLevel; level <= kHighestLevel; ++level) {
    if (groups.size() < 2) break;
    mergeRung(groups, levelRadius(level), order, grid,
              up_[static_cast<std::size_t>(level - kLowestLevel)]);
  }
}

int PlaceHierarchy::levelFor(double radius) {
  if (!(radius > 0.0)) return kLowestLevel;
  const double level = std::round(2.0 * std::log2(radius));
  if (!(level > kLowestLevel)) return kLowestLevel;
  if (level >= kHighestLevel) return kHighestLevel;
  return static_cast<int>(level);
}

double PlaceHierarchy::levelRadius(int level) {
  return std::exp2(static_cast<double>(level) / 2.0);
}

std::vector<std::uint32_t> PlaceHierarchy::groupsAt(int level, std::uint32_t& count) const {
  std::vector<std::uint32_t> group(placeCount_);
  std::iota(group.begin(), group.end(), 0u);
  count = static_cast<std::uint32_t>(placeCount_);
  const int top = std::clamp(level, kLowestLevel, kHighestLevel) - kLowestLevel;
  for (int i = 0; i <= top && i < static_cast<int>(up_.size()); ++i) {
    const std::vector<std::uint32_t>& up = up_[static_cast<std::size_t>(i)];
    if (up.empty()) continue;
    for (std::uint32_t& g : group) g = up[g];
    count = 0;
    for (const std::uint32_t g : up) count = std::max(count, g + 1);
  }
  return group;
}

}  // namespace flowmap
