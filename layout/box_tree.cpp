#include "layout/box_tree.h"

#include <algorithm>
#include <utility>

namespace flowmap {

namespace {

// A cell of at most this many boxes is a leaf.
constexpr std::uint32_t kLeafBoxes = 4;

}  // namespace

// Widens each box by margin in double precision, then builds a tree by splitting cells at the
// median box centre along their longer side until a cell holds at most four boxes. cells_ stores
// the tree with the root at index 0, and order_ is permuted so that each cell covers one
// contiguous range of it. touching walks this tree with the reused stack_, skips any cell whose
// united bounds the segment misses, and tests each box of a reached leaf on its own.
BoxTree::BoxTree(const std::vector<BoundingBox>& boxes, double margin) {
  auto wide = [](float v) { return static_cast<double>(v); };
  bounds_.reserve(boxes.size());
  for (const BoundingBox& b : boxes) {
    bounds_.push_back({wide(b.lowX()) - margin, wide(b.lowY()) - margin, wide(b.highX()) + margin,
                       wide(b.highY()) + margin});
  }
  const auto count = static_cast<std::uint32_t>(boxes.size());
  order_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) order_[i] = i;
  // With no boxes, cells_ stays empty, and touching checks for that before it reads cell 0.
  if (count == 0) return;

  // Median splits of the box centres along the longer side of each cell.
  struct Pending {
    std::int32_t cell;
    std::uint32_t begin, end;
  };
  cells_.push_back({unite(0, count), 0, count});
  std::vector<Pending> pending{{0, 0, count}};
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    // Short ranges stay leaves with left at -1; for example, 10 boxes split into 5 and 5, then
    // each 5 into 2 and 3.
    if (p.end - p.begin <= kLeafBoxes) continue;
    // A copy, not a reference, because the pushes below may reallocate cells_.
    const Bounds u = cells_[p.cell].bounds;
    // Ties go to x, so a square cell is split along x.
    const bool alongX = u.highX - u.lowX >= u.highY - u.lowY;
    auto centre = [&](std::uint32_t i) {
      const Bounds& b = bounds_[i];
      // The sum is twice the centre, which orders boxes the same as the midpoint and skips the
      // halving.
      return alongX ? b.lowX + b.highX : b.lowY + b.highY;
    };
    const std::uint32_t mid = p.begin + (p.end - p.begin) / 2;
    // Boxes before mid have centres no greater than those after it, so each half is a contiguous
    // range of order_.
    std::nth_element(order_.begin() + p.begin, order_.begin() + mid, order_.begin() + p.end,
                     [&](std::uint32_t a, std::uint32_t b) { return centre(a) < centre(b); });
    const auto left = static_cast<std::int32_t>(cells_.size());
    cells_.push_back({unite(p.begin, mid), p.begin, mid});
    cells_.push_back({unite(mid, p.end), mid, p.end});
    cells_[p.cell].left = left;
    // Children are appended as a pair, so right is always left + 1.
    cells_[p.cell].right = left + 1;
    pending.push_back({left, p.begin, mid});
    pending.push_back({left + 1, mid, p.end});
  }
}

BoxTree::Bounds BoxTree::unite(std::uint32_t begin, std::uint32_t end) const {
  // Needs begin < end; every caller passes a range of at least one box.
  Bounds u = bounds_[order_[begin]];
  for (std::uint32_t i = begin + 1; i < end; ++i) {
    const Bounds& b = bounds_[order_[i]];
    u = {std::min(u.lowX, b.lowX), std::min(u.lowY, b.lowY), std::max(u.highX, b.highX),
         std::max(u.highY, b.highY)};
  }
  return u;
}

// Liang-Barsky clip of the segment against a closed rectangle.
bool BoxTree::segmentTouches(const Bounds& b, double sx, double sy, double ex, double ey) {
  // The part of the segment still inside the slabs, as parameters along it from start (0) to end
  // (1).
  double t0 = 0.0;
  double t1 = 1.0;
  const double d[2] = {ex - sx, ey - sy};
  const double start[2] = {sx, sy};
  const double low[2] = {b.lowX, b.lowY};
  const double high[2] = {b.highX, b.highY};
  for (int axis = 0; axis < 2; ++axis) {
    // A segment parallel to this axis touches only if its fixed coordinate lies within the slab,
    // which also covers a zero-length segment.
    if (d[axis] == 0.0) {
      if (start[axis] < low[axis] || start[axis] > high[axis]) return false;
      continue;
    }
    double ta = (low[axis] - start[axis]) / d[axis];
    double tb = (high[axis] - start[axis]) / d[axis];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    // The strict test keeps a touch at a single point or along an edge, because the rectangle is
    // closed.
    if (t0 > t1) return false;
  }
  return true;
}

void BoxTree::touching(Vec2 start, Vec2 end, std::vector<std::uint32_t>& out) {
  if (cells_.empty()) return;
  const auto sx = static_cast<double>(start.x);
  const auto sy = static_cast<double>(start.y);
  const auto ex = static_cast<double>(end.x);
  const auto ey = static_cast<double>(end.y);
  stack_.assign(1, 0);
  while (!stack_.empty()) {
    const Cell& cell = cells_[stack_.back()];
    stack_.pop_back();
    if (!segmentTouches(cell.bounds, sx, sy, ex, ey)) continue;
    // Reaching an inner cell only means one of its children may be touched, so both are searched.
    if (cell.left >= 0) {
      stack_.push_back(cell.left);
      stack_.push_back(cell.right);
      continue;
    }
    for (std::uint32_t i = cell.begin; i < cell.end; ++i) {
      if (segmentTouches(bounds_[order_[i]], sx, sy, ex, ey)) out.push_back(order_[i]);
    }
  }
}

}  // namespace flowmap
