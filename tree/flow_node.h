#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tree/bounding_box.h"
#include "tree/vec2.h"

namespace flowmap {

enum class NodeKind : std::int32_t {
  Source = 0,
  Destination = 2,
  Cluster = 3,
  Blank = 4,
  EdgeRoute = 5,
};

// One node of the flow tree. A node owns nothing: children, parent and box are shared raw
// pointers into the arena that made them (see NodeArena).
class FlowNode {
 public:
  FlowNode() = default;
  FlowNode(std::string nodeName, float nodeFlow, Vec2 nodePosition, const BoundingBox* nodeBox,
           NodeKind nodeKind)
      : flow(nodeFlow),
        position(nodePosition),
        box(nodeBox),
        kind(nodeKind),
        name(std::move(nodeName)) {}

  // Appends the node and makes this node its parent; an earlier parent keeps it listed.
  void addChild(FlowNode* node);
  // Erases the first entry equal to node, if any; the node's parent fields stay.
  void removeChild(const FlowNode* node);
  bool hasChildren() const { return !children.empty(); }
  std::vector<FlowNode*> getChildren() const { return children; }
  // Every node below this one in pre-order, this node excluded.
  std::vector<FlowNode*> descendants() const;
  // The first child of greatest flow above 0; the only child when there is one; the
  // shared blank node when two or more children all have flow 0 or below.
  const FlowNode* largestChild() const;

  void setSide(int value) { side = value; }
  void setPosition(Vec2 value) { position = value; }

  // The one blank node: flow 0 at (0, 0) with an all-zero box, in no tree.
  static const FlowNode& blank();

  FlowNode* parent = nullptr;
  bool hasParent = false;
  std::int32_t side = 0;
  float flow = 0.0f;
  Vec2 position;
  const BoundingBox* box = &zeroBox;
  NodeKind kind = NodeKind::Blank;
  std::string name;
  std::vector<FlowNode*> children;

 private:
  static const BoundingBox zeroBox;
};

// Sums the flows up the tree (post-order): each node ends with its own flow plus the final
// flows of its children, added one child at a time in list order. Not idempotent.
void accumulateFlow(FlowNode* node);

const char* kindName(NodeKind kind);

}  // namespace flowmap
