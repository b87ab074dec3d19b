#pragma once

#include <cstdint>
#include <vector>

#include "tree/bounding_box.h"
#include "tree/vec2.h"

namespace flowmap {

// A fixed tree over boxes, each widened by a margin on every side, that finds the boxes a
// segment may touch without testing every one. Boxes are numbered in the order given.
// Widened bounds and segment tests are in double precision.
class BoxTree {
 public:
  BoxTree(const std::vector<BoundingBox>& boxes, double margin);

  // Appends to out the number of every box whose widened, closed rectangle the segment
  // from start to end touches, in no stated order. Not const: it reuses a stack.
  void touching(Vec2 start, Vec2 end, std::vector<std::uint32_t>& out);

 private:
  struct Bounds {
    double lowX, lowY, highX, highY;
  };
  struct Cell {
    Bounds bounds;
    std::uint32_t begin, end;  // range of order_ for a leaf
    std::int32_t left = -1, right = -1;
  };

  Bounds unite(std::uint32_t begin, std::uint32_t end) const;
  static bool segmentTouches(const Bounds& b, double sx, double sy, double ex, double ey);

  std::vector<Bounds> bounds_;        // per box, widened
  std::vector<std::uint32_t> order_;  // box numbers, grouped by leaf
  std::vector<Cell> cells_;
  std::vector<std::int32_t> stack_;
};

}  // namespace flowmap
