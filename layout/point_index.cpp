#include "layout/point_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace flowmap {

namespace {

constexpr std::size_t kLeafSize = 8;
constexpr std::size_t kSplitSize = 24;
constexpr float kEmptyLow = std::numeric_limits<float>::infinity();
constexpr float kEmptyHigh = -std::numeric_limits<float>::infinity();

// Pruning compares a lower bound on the real distance with the best single-precision
// distance found. The rounded distance can fall short of the real one by a few units in
// the last place, and to 0 where the squares underflow, so a cell is skipped only when it
// lies clearly beyond: a cell whose distance might round to a tie is always searched.
constexpr double kRelativeMargin = 1e-5;
constexpr double kAbsoluteMargin = 1e-17;

}  // namespace

void PointIndex::makeLeaf(std::int32_t cell, const std::uint32_t* ids, std::size_t count) {
  Cell& c = cells_[cell];
  c.left = c.right = -1;
  c.items.assign(ids, ids + count);
  c.alive = static_cast<std::uint32_t>(count);
  c.uncovered = 0;
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    const std::uint32_t id = ids[slot];
    leafOf_[id] = cell;
    slotOf_[id] = slot;
    if (!covered_[id]) ++c.uncovered;
  }
  refitBox(cell);
}

void PointIndex::build(std::uint32_t count) {
  leafOf_.assign(points_.size(), -1);
  slotOf_.assign(points_.size(), 0);
  std::vector<std::uint32_t> ids(count);
  std::iota(ids.begin(), ids.end(), 0u);
  cells_.clear();
  cells_.push_back({});
  struct Range {
    std::int32_t cell;
    std::size_t begin, end;
  };
  std::vector<Range> pending{{0, 0, count}};
  while (!pending.empty()) {
    const Range r = pending.back();
    pending.pop_back();
    float lowX = kEmptyLow, lowY = kEmptyLow, highX = kEmptyHigh, highY = kEmptyHigh;
    for (std::size_t i = r.begin; i < r.end; ++i) {
      const Vec2 p = points_[ids[i]];
      lowX = std::min(lowX, p.x);
      highX = std::max(highX, p.x);
      lowY = std::min(lowY, p.y);
      highY = std::max(highY, p.y);
    }
    const std::size_t n = r.end - r.begin;
    if (n <= kLeafSize || (lowX == highX && lowY == highY)) {
      makeLeaf(r.cell, ids.data() + r.begin, n);
      continue;
    }
    const int axis = highX - lowX >= highY - lowY ? 0 : 1;
    const std::size_t mid = r.begin + n / 2;
    std::nth_element(ids.begin() + static_cast<std::ptrdiff_t>(r.begin),
                     ids.begin() + static_cast<std::ptrdiff_t>(mid),
                     ids.begin() + static_cast<std::ptrdiff_t>(r.end),
                     [&](std::uint32_t a, std::uint32_t b) {
                       return coordinate(a, axis) < coordinate(b, axis);
                     });
    const auto left = static_cast<std::int32_t>(cells_.size());
    cells_.push_back({});
    cells_.push_back({});
    Cell& c = cells_[r.cell];
    c.left = left;
    c.right = left + 1;
    c.axis = static_cast<std::uint8_t>(axis);
    c.split = coordinate(ids[mid], axis);
    c.lowX = lowX;
    c.lowY = lowY;
    c.highX = highX;
    c.highY = highY;
    c.alive = static_cast<std::uint32_t>(n);
    c.uncovered = 0;
    for (std::size_t i = r.begin; i < r.end; ++i) c.uncovered += covered_[ids[i]] ? 0 : 1;
    cells_[left].parent = cells_[left + 1].parent = r.cell;
    pending.push_back({left, r.begin, mid});
    pending.push_back({left + 1, mid, r.end});
  }
}

void PointIndex::insert(std::uint32_t id) {
  if (leafOf_.size() <= id) {
    leafOf_.resize(id + 1, -1);
    slotOf_.resize(id + 1, 0);
  }
  const Vec2 p = points_[id];
  const bool uncovered = !covered_[id];
  std::int32_t cell = 0;
  while (true) {
    Cell& c = cells_[cell];
    c.lowX = std::min(c.lowX, p.x);
    c.highX = std::max(c.highX, p.x);
    c.lowY = std::min(c.lowY, p.y);
    c.highY = std::max(c.highY, p.y);
    ++c.alive;
    if (uncovered) ++c.uncovered;
    if (c.left < 0) break;
    cell = coordinate(id, c.axis) < c.split ? c.left : c.right;
  }
  Cell& leaf = cells_[cell];
  leafOf_[id] = cell;
  slotOf_[id] = static_cast<std::uint32_t>(leaf.items.size());
  leaf.items.push_back(id);
  if (leaf.items.size() > kSplitSize) splitLeaf(cell);
}

void PointIndex::splitLeaf(std::int32_t cell) {
  std::vector<std::uint32_t> ids = std::move(cells_[cell].items);
  cells_[cell].items.clear();
  const Cell& c = cells_[cell];
  if (c.lowX == c.highX && c.lowY == c.highY) {
    // Every entry at one spot: no split can separate them.
    cells_[cell].items = std::move(ids);
    return;
  }
  const int axis = c.highX - c.lowX >= c.highY - c.lowY ? 0 : 1;
  const std::size_t mid = ids.size() / 2;
  std::nth_element(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(mid), ids.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return coordinate(a, axis) < coordinate(b, axis);
                   });
  const auto left = static_cast<std::int32_t>(cells_.size());
  cells_.push_back({});
  cells_.push_back({});
  Cell& parent = cells_[cell];
  parent.left = left;
  parent.right = left + 1;
  parent.axis = static_cast<std::uint8_t>(axis);
  parent.split = coordinate(ids[mid], axis);
  parent.items.shrink_to_fit();
  cells_[left].parent = cells_[left + 1].parent = cell;
  makeLeaf(left, ids.data(), mid);
  makeLeaf(left + 1, ids.data() + mid, ids.size() - mid);
}

void PointIndex::refitBox(std::int32_t cell) {
  Cell& c = cells_[cell];
  float lowX = kEmptyLow, lowY = kEmptyLow, highX = kEmptyHigh, highY = kEmptyHigh;
  for (const std::uint32_t id : c.items) {
    const Vec2 p = points_[id];
    lowX = std::min(lowX, p.x);
    highX = std::max(highX, p.x);
    lowY = std::min(lowY, p.y);
    highY = std::max(highY, p.y);
  }
  c.lowX = lowX;
  c.lowY = lowY;
  c.highX = highX;
  c.highY = highY;
}

void PointIndex::remove(std::uint32_t id) {
  const std::int32_t leafCell = leafOf_[id];
  Cell& leaf = cells_[leafCell];
  const std::uint32_t slot = slotOf_[id];
  const std::uint32_t moved = leaf.items.back();
  leaf.items[slot] = moved;
  slotOf_[moved] = slot;
  leaf.items.pop_back();
  leafOf_[id] = -1;

  const bool uncovered = !covered_[id];
  for (std::int32_t cell = leafCell; cell >= 0; cell = cells_[cell].parent) {
    --cells_[cell].alive;
    if (uncovered) --cells_[cell].uncovered;
  }
  // Shrink the boxes upwards while they change, so that emptied space stops attracting
  // searches.
  refitBox(leafCell);
  for (std::int32_t cell = cells_[leafCell].parent; cell >= 0; cell = cells_[cell].parent) {
    Cell& c = cells_[cell];
    const Cell& l = cells_[c.left];
    const Cell& r = cells_[c.right];
    const float lowX = std::min(l.lowX, r.lowX), highX = std::max(l.highX, r.highX);
    const float lowY = std::min(l.lowY, r.lowY), highY = std::max(l.highY, r.highY);
    if (lowX == c.lowX && highX == c.highX && lowY == c.lowY && highY == c.highY) break;
    c.lowX = lowX;
    c.highX = highX;
    c.lowY = lowY;
    c.highY = highY;
  }
}

void PointIndex::cover(std::uint32_t id) {
  for (std::int32_t cell = leafOf_[id]; cell >= 0; cell = cells_[cell].parent) {
    --cells_[cell].uncovered;
  }
}

double PointIndex::gapTo(const Cell& cell, Vec2 q) const {
  const double qx = q.x, qy = q.y;
  const double dx = std::max({double{cell.lowX} - qx, 0.0, qx - double{cell.highX}});
  const double dy = std::max({double{cell.lowY} - qy, 0.0, qy - double{cell.highY}});
  return std::sqrt(dx * dx + dy * dy);
}

PointIndex::Nearest PointIndex::nearest(std::uint32_t id) {
  const Vec2 q = points_[id];
  const bool onlyUncovered = covered_[id] != 0;
  Nearest best;
  double reach = 0.0;  // cells whose gap exceeds this cannot hold a tie or better
  auto count = [&](const Cell& c) { return onlyUncovered ? c.uncovered : c.alive; };
  stack_.clear();
  stack_.push_back(0);
  while (!stack_.empty()) {
    const Cell& c = cells_[stack_.back()];
    stack_.pop_back();
    if (count(c) == 0) continue;
    if (best.id != kNone && gapTo(c, q) > reach) continue;
    if (c.left >= 0) {
      const Cell& l = cells_[c.left];
      const Cell& r = cells_[c.right];
      // Nearer child last, so that it is searched first.
      if (gapTo(l, q) <= gapTo(r, q)) {
        stack_.push_back(c.right);
        stack_.push_back(c.left);
      } else {
        stack_.push_back(c.left);
        stack_.push_back(c.right);
      }
      continue;
    }
    for (const std::uint32_t other : c.items) {
      if (other == id || (onlyUncovered && covered_[other])) continue;
      const Vec2 s = points_[other];
      const float dx = q.x - s.x;
      const float dy = q.y - s.y;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (best.id == kNone || d < best.distance || (d == best.distance && other < best.id)) {
        best.id = other;
        best.distance = d;
        reach = double{d} * (1.0 + kRelativeMargin) + kAbsoluteMargin;
      }
    }
  }
  return best;
}

}  // namespace flowmap
