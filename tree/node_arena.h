#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "tree/bounding_box.h"
#include "tree/flow_node.h"

namespace flowmap {

// Owns every node and box of one flow map. Addresses stay valid for the arena's lifetime;
// releasing the arena releases the whole tree at once, with no recursive destructors.
class NodeArena {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  const BoundingBox* makeBox(const BoundingBox& box) { return &boxes_.emplace_back(box); }
  FlowNode* makeNode(std::string name, float flow, Vec2 position, const BoundingBox* box,
                     NodeKind kind) {
    return &nodes_.emplace_back(std::move(name), flow, position, box, kind);
  }

  std::size_t nodeCount() const { return nodes_.size(); }

 private:
  std::deque<FlowNode> nodes_;
  std::deque<BoundingBox> boxes_;
};

}  // namespace flowmap
