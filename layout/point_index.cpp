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

void PointIndex::addCells() {
  cells_.emplace_back();
  cells_.emplace_back();
  items_.emplace_back();
  items_.emplace_back();
}

void PointIndex::makeLeaf(std::int32_t cell, const std::uint32_t* ids, std::size_t count) {
  Cell& c = cells_[cell];
  c.left = c.right = -1;
  std::vector<Item>& items = items_[cell];
  items.clear();
  c.alive = static_cast<std::uint32_t>(count);
  c.uncovered = 0;
  // Leaves keep their entries in number order (see nearest).
  std::vector<std::uint32_t> sorted(ids, ids + count);
  std::sort(sorted.begin(), sorted.end());
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    const std::uint32_t id = sorted[slot];
    items.push_back({entries_[id].position.x, entries_[id].position.y, id});
    entries_[id].leaf = cell;
    entries_[id].slot = slot;
    if (!entries_[id].covered) ++c.uncovered;
  }
  refitBox(cell);
}

void PointIndex::build(std::uint32_t count) {
  std::vector<std::uint32_t> ids(count);
  std::iota(ids.begin(), ids.end(), 0u);
  cells_.clear();
  items_.clear();
  cells_.emplace_back();
  items_.emplace_back();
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
      const Vec2 p = entries_[ids[i]].position;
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
    addCells();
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
    for (std::size_t i = r.begin; i < r.end; ++i) c.uncovered += entries_[ids[i]].covered ? 0 : 1;
    cells_[left].parent = cells_[left + 1].parent = r.cell;
    pending.push_back({left, r.begin, mid});
    pending.push_back({left + 1, mid, r.end});
  }
}

void PointIndex::insert(std::uint32_t id) {
  const Vec2 p = entries_[id].position;
  const bool uncovered = !entries_[id].covered;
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
  std::vector<Item>& items = items_[cell];
  entries_[id].leaf = cell;
  entries_[id].slot = static_cast<std::uint32_t>(items.size());
  items.push_back({p.x, p.y, id});  // entries come numbered upwards: the leaf stays in order
  if (items.size() > kSplitSize) splitLeaf(cell);
}

void PointIndex::splitLeaf(std::int32_t cell) {
  const Cell& c = cells_[cell];
  if (c.lowX == c.highX && c.lowY == c.highY) return;  // one spot: nothing separates them
  std::vector<std::uint32_t> ids;
  for (const Item& item : items_[cell]) ids.push_back(item.id);
  items_[cell] = {};
  const int axis = c.highX - c.lowX >= c.highY - c.lowY ? 0 : 1;
  const std::size_t mid = ids.size() / 2;
  std::nth_element(
      ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(mid), ids.end(),
      [&](std::uint32_t a, std::uint32_t b) { return coordinate(a, axis) < coordinate(b, axis); });
  const auto left = static_cast<std::int32_t>(cells_.size());
  addCells();
  Cell& parent = cells_[cell];
  parent.left = left;
  parent.right = left + 1;
  parent.axis = static_cast<std::uint8_t>(axis);
  parent.split = coordinate(ids[mid], axis);
  cells_[left].parent = cells_[left + 1].parent = cell;
  makeLeaf(left, ids.data(), mid);
  makeLeaf(left + 1, ids.data() + mid, ids.size() - mid);
}

void PointIndex::refitBox(std::int32_t cell) {
  Cell& c = cells_[cell];
  float lowX = kEmptyLow, lowY = kEmptyLow, highX = kEmptyHigh, highY = kEmptyHigh;
  for (const Item& item : items_[cell]) {
    lowX = std::min(lowX, item.x);
    highX = std::max(highX, item.x);
    lowY = std::min(lowY, item.y);
    highY = std::max(highY, item.y);
  }
  c.lowX = lowX;
  c.lowY = lowY;
  c.highX = highX;
  c.highY = highY;
}

void PointIndex::remove(std::uint32_t id) {
  const std::int32_t leafCell = entries_[id].leaf;
  std::vector<Item>& items = items_[leafCell];
  const std::uint32_t slot = entries_[id].slot;
  items.erase(items.begin() + slot);  // keeps the number order
  for (std::size_t i = slot; i < items.size(); ++i) {
    entries_[items[i].id].slot = static_cast<std::uint32_t>(i);
  }
  entries_[id].leaf = -1;

  const bool uncovered = !entries_[id].covered;
  Cell& leaf = cells_[leafCell];
  --leaf.alive;
  if (uncovered) --leaf.uncovered;
  refitBox(leafCell);
  // Counts change all the way up; boxes shrink only while they change, so that emptied
  // space stops attracting searches.
  bool refit = true;
  for (std::int32_t cell = leaf.parent; cell >= 0; cell = cells_[cell].parent) {
    Cell& c = cells_[cell];
    --c.alive;
    if (uncovered) --c.uncovered;
    if (!refit) continue;
    const Cell& l = cells_[c.left];
    const Cell& r = cells_[c.right];
    const float lowX = std::min(l.lowX, r.lowX), highX = std::max(l.highX, r.highX);
    const float lowY = std::min(l.lowY, r.lowY), highY = std::max(l.highY, r.highY);
    refit = lowX != c.lowX || highX != c.highX || lowY != c.lowY || highY != c.highY;
    c.lowX = lowX;
    c.highX = highX;
    c.lowY = lowY;
    c.highY = highY;
  }
}

void PointIndex::cover(std::uint32_t id) {
  for (std::int32_t cell = entries_[id].leaf; cell >= 0; cell = cells_[cell].parent) {
    --cells_[cell].uncovered;
  }
}

double PointIndex::gap2(const Cell& cell, double qx, double qy) {
  const double dx =
      std::max({static_cast<double>(cell.lowX) - qx, 0.0, qx - static_cast<double>(cell.highX)});
  const double dy =
      std::max({static_cast<double>(cell.lowY) - qy, 0.0, qy - static_cast<double>(cell.highY)});
  return dx * dx + dy * dy;
}

std::vector<std::uint32_t> PointIndex::filedInLeafOrder() const {
  std::vector<std::uint32_t> ids;
  for (const std::vector<Item>& items : items_) {
    for (const Item& item : items) ids.push_back(item.id);
  }
  return ids;
}

PointIndex::Nearest PointIndex::nearest(std::uint32_t id) {
  const Vec2 q = entries_[id].position;
  const double qx = static_cast<double>(q.x), qy = static_cast<double>(q.y);
  const bool onlyUncovered = entries_[id].covered != 0;
  Nearest best;
  double reach2 = 0.0;  // cells whose squared gap exceeds this cannot hold a tie or better
  auto count = [&](const Cell& c) { return onlyUncovered ? c.uncovered : c.alive; };

  auto searchBelow = [&](std::int32_t top) {
    stack_.clear();
    stack_.push_back(top);
    while (!stack_.empty()) {
      const std::int32_t index = stack_.back();
      stack_.pop_back();
      const Cell& c = cells_[index];
      if (count(c) == 0) continue;
      if (best.id != kNone && gap2(c, qx, qy) > reach2) continue;
      if (c.left >= 0) {
        // Nearer child last, so that it is searched first.
        if (gap2(cells_[c.left], qx, qy) <= gap2(cells_[c.right], qx, qy)) {
          stack_.push_back(c.right);
          stack_.push_back(c.left);
        } else {
          stack_.push_back(c.left);
          stack_.push_back(c.right);
        }
        continue;
      }
      // A leaf whose entries all share one position is at one distance from q, so its first
      // qualifying entry in number order is its best: crowds at one spot cost one step.
      const bool oneSpot = c.lowX == c.highX && c.lowY == c.highY;
      for (const Item& item : items_[index]) {
        if (item.id == id || (onlyUncovered && entries_[item.id].covered)) continue;
        const float dx = q.x - item.x;
        const float dy = q.y - item.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (best.id == kNone || d < best.distance || (d == best.distance && item.id < best.id)) {
          best.id = item.id;
          best.distance = d;
          const double reach = static_cast<double>(d) * (1.0 + kRelativeMargin) + kAbsoluteMargin;
          reach2 = reach * reach;
        }
        if (oneSpot) break;
      }
    }
  };

  // From the entry's own leaf outwards: the nearby cells give a tight bound early, and
  // each ancestor's other half is then searched under it.
  std::int32_t cell = entries_[id].leaf;
  searchBelow(cell);
  for (std::int32_t parent = cells_[cell].parent; parent >= 0;
       cell = parent, parent = cells_[cell].parent) {
    const Cell& p = cells_[parent];
    searchBelow(p.left == cell ? p.right : p.left);
  }
  return best;
}

}  // namespace flowmap
