#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tree/bounding_box.h"
#include "tree/flow_node.h"
#include "tree/vec2.h"

namespace flowmap {

// One edge of the tree as drawn: control points [C0, S, Pc, C3], the stroke width and the
// flow through the edge (the child's summed flow), which exports carry as an attribute.
struct Stroke {
  std::array<Vec2, 4> points;
  float width = 0.0f;
  float flow = 0.0f;
  // The node the edge leads to, owned by the map's arena; null in scenes made by hand.
  const FlowNode* child = nullptr;
};

// A node's name anchored at the node's own position (data units), drawn at a fixed pixel size.
struct Label {
  std::string text;
  float x = 0.0f;
  float y = 0.0f;
  std::int32_t size = 18;
  // The place it names, owned by the map's arena; null in scenes made by hand.
  const FlowNode* node = nullptr;
};

// The box of an inner node with its translucent colour.
struct BoxItem {
  BoundingBox box;
  std::array<float, 4> rgba{};
};

// The whole picture, computed once per change of tree, widths or box switch, with no
// graphics API in it. Backends (OpenGL display list, SVG, JSON) replay it in order:
// every box first, then strokes and labels in the order the walk produced them.
struct Scene {
  struct Item {
    enum class Type : std::uint8_t { Stroke, Label };
    Type type;
    std::uint32_t index;  // into strokes or labels
  };
  std::vector<BoxItem> boxes;
  std::vector<Stroke> strokes;
  std::vector<Label> labels;
  std::vector<Item> order;
  // Each stroke's colour (red, green, blue from 0 to 1), in the order of strokes, when they
  // differ; empty when every stroke has the one stroke colour.
  std::vector<std::array<float, 3>> strokeColors;
  // Every label is drawn over a white halo of about 1.5 pixels around its glyphs.
  bool labelHalos = false;
};

}  // namespace flowmap
