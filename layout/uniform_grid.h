#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace flowmap {

// A uniform grid of cells, each listing the items whose boxes overlap it. Rebuilt whole.
// Queries change nothing, so threads may share a grid.
class UniformGrid {
 public:
  template <class BoxOf>
  void build(std::size_t count, double cell, double lowX, double lowY, double highX, double highY,
             BoxOf boxOf) {
    // No more cells than a few per item, however the items lie.
    const double width = std::max(highX - lowX, 0.0);
    const double height = std::max(highY - lowY, 0.0);
    const double most = 4.0 * static_cast<double>(count) + 16.0;
    cell = std::max({cell, std::sqrt(width * height / most), std::max(width, height) / most});
    if (!(cell > 0.0) || !std::isfinite(cell)) cell = 1.0;
    cell_ = cell;
    lowX_ = lowX;
    lowY_ = lowY;
    // The cell size keeps a finite span to a few cells per item. A span no grid can cover (an
    // infinite bound) is one cell: slow to search, but every query still finds its items.
    const auto cellsAcross = [cell](double span) {
      const double cells = span / cell;
      if (!std::isfinite(cells) || !(cells >= 0.0)) return std::int64_t{1};
      return static_cast<std::int64_t>(cells) + 1;
    };
    columns_ = cellsAcross(highX - lowX);
    rows_ = cellsAcross(highY - lowY);
    start_.assign(static_cast<std::size_t>(columns_ * rows_) + 1, 0);
    first_.assign(count, {-1, -1});
    lastColumn_.assign(count, -1);
    const auto visit = [&](auto&& onCell) {
      for (std::size_t i = 0; i < count; ++i) {
        double x0, y0, x1, y1;
        if (!boxOf(i, x0, y0, x1, y1)) continue;
        const auto [c0, r0] = cellOf(x0, y0);
        const auto [c1, r1] = cellOf(x1, y1);
        first_[i] = {static_cast<std::int32_t>(c0), static_cast<std::int32_t>(r0)};
        lastColumn_[i] = static_cast<std::int32_t>(c1);
        for (std::int64_t r = r0; r <= r1; ++r) {
          for (std::int64_t c = c0; c <= c1; ++c)
            onCell(static_cast<std::size_t>(r * columns_ + c), i);
        }
      }
    };
    visit([&](std::size_t cellIndex, std::size_t) { ++start_[cellIndex + 1]; });
    for (std::size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    items_.resize(start_.back());
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    visit([&](std::size_t cellIndex, std::size_t i) {
      items_[fill[cellIndex]++] = static_cast<std::uint32_t>(i);
    });
  }

  // Calls f(item) once for every item listed in a cell that the box overlaps: in the first
  // of the cells that both the item's box and the query cover.
  template <class F>
  void forEach(double x0, double y0, double x1, double y1, F f) const {
    forEachUntil(x0, y0, x1, y1, [&](std::uint32_t item) {
      f(item);
      return false;
    });
  }

  // Calls f(item) once for every item listed in a cell that comes within reach of segment ab
  // (and perhaps some beyond): in each row, only the cells the widened segment passes, where
  // its box would take a long slanting segment's every row whole. Items that are points come
  // in the order forEach gives them over the segment's box widened by reach.
  template <class F>
  void forEachNearSegment(double ax, double ay, double bx, double by, double reach, F f) const {
    forEachNearSegmentUntil(ax, ay, bx, by, reach, [&](std::uint32_t item) {
      f(item);
      return false;
    });
  }

  // The same, in the same order, until f returns true; returns whether it did.
  template <class F>
  bool forEachNearSegmentUntil(double ax, double ay, double bx, double by, double reach,
                               F f) const {
    // A little wider than asked, for the rounding of the bands and crossings below.
    const double r = reach + 1e-9 * (reach + cell_) +
                     1e-12 * (std::fabs(ax) + std::fabs(ay) + std::fabs(bx) + std::fabs(by) +
                              std::fabs(lowX_) + std::fabs(lowY_));
    const auto [columnLow, rowLow] = cellOf(std::min(ax, bx) - r, std::min(ay, by) - r);
    const auto [columnHigh, rowHigh] = cellOf(std::max(ax, bx) + r, std::max(ay, by) + r);
    // A box one row or one column high or wide: the rows' crossings would spare no cell.
    if (rowHigh == rowLow || columnHigh == columnLow) {
      return forEachInCellsUntil(columnLow, rowLow, columnHigh, rowHigh, f);
    }
    // The columns of row `row` that points within r of the segment may fall in: those of its
    // points less than r above or below the row, widened by r. The edge rows reach on for ever,
    // as cellOf clamps.
    const auto columnsOf = [&](std::int64_t row, std::int64_t& first, std::int64_t& last) {
      constexpr double kFar = std::numeric_limits<double>::infinity();
      const double y0 = row == 0 ? -kFar : lowY_ + static_cast<double>(row) * cell_ - r;
      const double y1 = row == rows_ - 1 ? kFar : lowY_ + static_cast<double>(row + 1) * cell_ + r;
      double t0 = 0.0, t1 = 1.0;
      const double dy = by - ay;
      if (dy != 0.0) {
        const double u0 = (y0 - ay) / dy, u1 = (y1 - ay) / dy;
        t0 = std::max(t0, std::min(u0, u1));
        t1 = std::min(t1, std::max(u0, u1));
        if (!(t0 <= t1)) return false;
      } else if (!(ay >= y0 && ay <= y1)) {
        return false;
      }
      const double x0 = ax + t0 * (bx - ax), x1 = ax + t1 * (bx - ax);
      first = cellOf(std::min(x0, x1) - r, 0.0).first;
      last = cellOf(std::max(x0, x1) + r, 0.0).first;
      return true;
    };
    // An item comes in the first row whose columns meet its own, at the first of them. The
    // rows that meet an item's columns are consecutive (the widened segment is convex), so
    // that row is the item's first or the one after a row that missed it.
    bool before = false;
    std::int64_t beforeFirst = 0, beforeLast = 0;
    for (std::int64_t row = rowLow; row <= rowHigh; ++row) {
      std::int64_t first = 0, last = 0;
      if (!columnsOf(row, first, last)) {
        before = false;
        continue;
      }
      for (std::int64_t c = first; c <= last; ++c) {
        const std::size_t cellIndex = static_cast<std::size_t>(row * columns_ + c);
        for (std::size_t k = start_[cellIndex]; k < start_[cellIndex + 1]; ++k) {
          const std::uint32_t item = items_[k];
          const auto [ic, ir] = first_[item];
          if (std::max<std::int64_t>(ic, first) != c) continue;
          if (std::max<std::int64_t>(ir, rowLow) != row && before &&
              beforeFirst <= lastColumn_[item] && beforeLast >= ic) {
            continue;
          }
          if (f(item)) return true;
        }
      }
      before = true;
      beforeFirst = first;
      beforeLast = last;
    }
    return false;
  }

  // The same, in the same order, until f returns true; returns whether it did.
  template <class F>
  bool forEachUntil(double x0, double y0, double x1, double y1, F f) const {
    const auto [c0, r0] = cellOf(x0, y0);
    const auto [c1, r1] = cellOf(x1, y1);
    return forEachInCellsUntil(c0, r0, c1, r1, f);
  }

 private:
  // forEachUntil over the cells from column c0, row r0 to column c1, row r1.
  template <class F>
  bool forEachInCellsUntil(std::int64_t c0, std::int64_t r0, std::int64_t c1, std::int64_t r1,
                           F& f) const {
    for (std::int64_t r = r0; r <= r1; ++r) {
      for (std::int64_t c = c0; c <= c1; ++c) {
        const std::size_t cellIndex = static_cast<std::size_t>(r * columns_ + c);
        for (std::size_t k = start_[cellIndex]; k < start_[cellIndex + 1]; ++k) {
          const std::uint32_t item = items_[k];
          const auto [ic, ir] = first_[item];
          if (std::max<std::int64_t>(ic, c0) != c || std::max<std::int64_t>(ir, r0) != r) continue;
          if (f(item)) return true;
        }
      }
    }
    return false;
  }

  std::pair<std::int64_t, std::int64_t> cellOf(double x, double y) const {
    const auto clampIndex = [](double v, std::int64_t n) {
      if (!(v > 0.0)) return std::int64_t{0};
      if (v >= static_cast<double>(n - 1)) return n - 1;
      return static_cast<std::int64_t>(v);
    };
    return {clampIndex((x - lowX_) / cell_, columns_), clampIndex((y - lowY_) / cell_, rows_)};
  }

  double cell_ = 1.0, lowX_ = 0.0, lowY_ = 0.0;
  std::int64_t columns_ = 1, rows_ = 1;
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> items_;
  std::vector<std::pair<std::int32_t, std::int32_t>> first_;  // each item's first cell
  std::vector<std::int32_t> lastColumn_;                      // and its last column
};

}  // namespace flowmap
