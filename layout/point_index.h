#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "tree/vec2.h"

namespace flowmap {

class FlowNode;

// One entry of the cluster construction's working list, kept together so that a merge
// touches one place per entry. The index reads the position and the covered flag and
// keeps where it filed the entry in leaf and slot.
struct WorkingEntry {
  Vec2 position;
  FlowNode* node;
  std::uint32_t stamp;     // generation of the entry's cached best pair
  std::int32_t leaf = -1;  // the index's own bookkeeping
  std::uint32_t slot = 0;
  std::uint8_t alive;  // still in the working list
  std::uint8_t covered;
};

// A k-d tree over the entries of the cluster construction's working list, answering "which
// other entry is nearest" exactly as the merges compare distances. Entries are numbered;
// their positions, whether they are still in the list and whether they are covered live in
// the caller's entries, which the index reads; it writes only their leaf and slot. Leaves split as
// entries are added, and every cell keeps the tight box and the counts of what is filed below it,
// so emptied parts of the tree cost nothing.
class PointIndex {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  struct Nearest {
    std::uint32_t id = kNone;
    float distance = 0.0f;
  };

  explicit PointIndex(std::vector<WorkingEntry>& entries) : entries_(entries) {}

  // Files entries 0 to count - 1, which must all be alive.
  void build(std::uint32_t count);
  // Files an alive entry made after the build.
  void insert(std::uint32_t id);
  // Takes an entry out; call before its alive flag is cleared.
  void remove(std::uint32_t id);
  // Notes that a filed entry has just been marked covered.
  void cover(std::uint32_t id);

  // The entry nearest to id among those that pair with it (any other entry when id is not
  // covered, only uncovered ones when it is): the smallest single-precision distance,
  // sqrt(dx * dx + dy * dy), and among equal distances the lowest number. kNone when no
  // entry qualifies.
  // id must be filed.
  Nearest nearest(std::uint32_t id);

  // The filed entries, leaf by leaf: neighbours stand together.
  std::vector<std::uint32_t> filedInLeafOrder() const;

 private:
  struct Cell {
    float lowX, lowY, highX, highY;  // tight box of the alive entries below; empty: inverted
    std::int32_t left = -1;          // -1 for a leaf
    std::int32_t right = -1;
    std::int32_t parent = -1;
    float split = 0.0f;
    std::uint32_t alive = 0;
    std::uint32_t uncovered = 0;
    std::uint8_t axis = 0;
  };
  // A leaf's entry with its position alongside, so that a leaf scan stays in one place.
  struct Item {
    float x, y;
    std::uint32_t id;
  };

  float coordinate(std::uint32_t id, int axis) const {
    return axis == 0 ? entries_[id].position.x : entries_[id].position.y;
  }
  void addCells();
  void makeLeaf(std::int32_t cell, const std::uint32_t* ids, std::size_t count);
  // Turns an overfull leaf into two, unless all its entries share one position.
  void splitLeaf(std::int32_t cell);
  void refitBox(std::int32_t cell);
  // A lower bound on the squared exact distance from q to anything in the cell.
  static double gap2(const Cell& cell, double qx, double qy);

  std::vector<WorkingEntry>& entries_;
  std::vector<Cell> cells_;
  std::vector<std::vector<Item>> items_;  // per cell; leaves only
  std::vector<std::int32_t> stack_;
};

}  // namespace flowmap
