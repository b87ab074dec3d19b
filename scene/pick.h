#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/pixel_map.h"
#include "scene/place_merge.h"
#include "scene/scene.h"
#include "tree/flow_node.h"

namespace flowmap {

// What lies under a point of the picture: a place (an index into scene.labels) or a stroke
// (an index into scene.strokes), or nothing.
struct Pick {
  enum class Kind : std::uint8_t { Nothing, Place, Stroke };
  Kind kind = Kind::Nothing;
  std::uint32_t index = 0;
};

// Whether a stroke seen through map covers the picture point (px, py) with its ribbon, or
// its centre line passes within slack pixels of it.
bool strokeCovers(const Stroke& stroke, const PixelMap& map, double px, double py, double slack);

// Finds the place or stroke under the mouse through a spatial index over the scene's places
// and strokes, built once per scene. Places win over strokes: a place within kPlaceRadius
// pixels of the point, the nearest one; else the topmost stroke (the last drawn) whose ribbon
// covers the point or whose centre line passes within kStrokeSlack pixels of it.
class PickIndex {
 public:
  static constexpr double kPlaceRadius = 6.0;
  static constexpr double kStrokeSlack = 3.0;

  PickIndex() = default;
  // root is the map's source; the scene's strokes and labels carry their nodes.
  PickIndex(const Scene& scene, const FlowNode* root);

  // (px, py) in picture pixels, origin top-left, y down; scene is the one the index was built
  // from, shown through map.
  Pick pick(const Scene& scene, const PixelMap& map, double px, double py) const;

  // The facts a tooltip shows: for a place its name, flow and share of the total; for a
  // stroke the flow through the edge, its share and how many destinations lie under it, or,
  // when that is one, its name. A group of nearby places (merge) lists its largest members, up
  // to kListedMembers with their flows, and "and N more".
  static constexpr std::size_t kListedMembers = 10;
  std::string describe(const Scene& scene, const Pick& pick,
                       const PlaceMerge* merge = nullptr) const;

  // Destinations in the subtree that a stroke leads to.
  std::uint32_t destinationsUnder(std::uint32_t stroke) const { return below_[stroke]; }
  // The destination a stroke leads to when it leads to one only; else null.
  const FlowNode* soleDestination(std::uint32_t stroke) const { return sole_[stroke]; }
  bool empty() const { return nodes_.empty(); }

 private:
  struct Rect {
    float x0, y0, x1, y1;
  };
  struct Node {
    Rect box;
    std::uint32_t first;  // into nodes_ (inner node) or items_ (leaf)
    std::uint32_t count;
    bool leaf;
  };
  struct Item {
    Rect box;
    Pick what;
  };

  template <typename Visit>
  void query(const Rect& area, Visit visit) const;

  std::vector<Item> items_;
  std::vector<Node> nodes_;  // the root last
  std::vector<std::uint32_t> below_;
  std::vector<const FlowNode*> sole_;  // the destination of a stroke that leads to one
  float total_ = 0.0f;
};

}  // namespace flowmap
