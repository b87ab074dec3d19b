#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/data_set.h"
#include "layout/place_hierarchy.h"
#include "scene/view_box.h"
#include "tree/flow_node.h"
#include "tree/vec2.h"

namespace flowmap {

struct LaidOutMap;

// The pixels within which nearby places merge when merging is asked for without a radius, and
// the range the window offers.
inline constexpr float kDefaultMergeRadius = 24.0f;
inline constexpr float kMinMergeRadius = 8.0f;
inline constexpr float kMaxMergeRadius = 64.0f;

// What a merged map was drawn from: the places as read (after a minimum flow and a
// projection, never laid out), their hierarchy of groups for the view's scales, and the rung
// cut from it. Every destination of the merged map stands for the places listed in members at
// its index: one for a place drawn on its own, more for a group, the largest flow first. The
// places' nodes belong to places' arena, which this keeps alive.
struct PlaceMerge {
  std::shared_ptr<const LaidOutMap> places;
  std::shared_ptr<const PlaceHierarchy> hierarchy;
  float radius = kDefaultMergeRadius;  // pixels
  int level = 0;
  std::vector<std::vector<const FlowNode*>> members;
  // Each destination node of the merged map: its index in members.
  std::unordered_map<const FlowNode*, std::uint32_t> index;

  // The places a destination of the merged map stands for; null for any other node.
  const std::vector<const FlowNode*>* membersOf(const FlowNode* node) const {
    const auto found = index.find(node);
    return found == index.end() ? nullptr : &members[found->second];
  }
};

// The rung of the hierarchy at which places closer than about radius pixels merge in this view.
int mergeLevel(const ViewState& view, float radius);

// The hierarchy of the places' groups for these scales.
std::shared_ptr<const PlaceHierarchy> placeHierarchy(const LaidOutMap& places, float scaleX,
                                                     float scaleY);

// The destinations of places cut at level: each group at the flow-weighted centre of its
// members, with their summed flow and the largest member's name followed by "+ N" for the
// N others; a place alone as it is. In the order of their first member.
struct MergedPlaces {
  DataSet data;
  std::vector<Vec2> filePositions;  // as LaidOutMap has them; empty without a projection
  std::vector<std::vector<const FlowNode*>> members;
  std::unordered_map<const FlowNode*, std::uint32_t> index;
};
MergedPlaces mergePlaces(const LaidOutMap& places, const PlaceHierarchy& hierarchy, int level);

// "NAME + N" for a group whose largest member is NAME and that has N others.
std::string groupName(const std::string& largest, std::size_t others);

}  // namespace flowmap
