#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/text_sink.h"
#include "layout/layout_choice.h"
#include "scene/label_placement.h"
#include "scene/place_merge.h"
#include "scene/plane_projection.h"
#include "scene/scene.h"
#include "tree/flow_node.h"

namespace flowmap {

// Writes the laid-out map as JSON: the edge-routing switch, the extents, the tree from root as
// the flat list "nodes" (parents before children, children in order, each node's "parent" the
// index of its parent in the list, -1 for root; a node reachable twice is written twice) and
// the scene's strokes and labels. Every number
// is the shortest text that reads back to the same 32-bit float. Returns an error message,
// and leaves out empty, when a value is not finite (JSON has no such numbers). A map laid out
// in a projection's plane starts with "projection", the plane's coordinate system. With placed
// labels it ends with "placement": one {"label", "shown", "box"} per label, in the order of
// "labels", the box in picture pixels [x0, y0, x1, y1], origin top-left, y down; a label drawn
// away from its place adds "leader", [x0, y0, x1, y1] from the place to the label. A map laid
// out as a spiral tree says so in "layout" and gives its "spiralAngle"; the clustered layout
// adds nothing.
//
// A map whose destinations are groups of nearby places (merge) says after that the radius in
// pixels and the view box it was merged for, in map units: "mergeRadius" and "view" with
// "left", "right", "bottom" and "top"; each group's node then carries "members", each place
// with its "name", "position" and "flow", the largest first.
struct MergeFacts {
  const PlaceMerge* merge = nullptr;
  ViewBox view;
};

std::optional<std::string> writeLayoutJson(std::string& out, const DataSet& dataSet,
                                           const FlowNode* root, const Scene& scene,
                                           const PlaneProjection* projection = nullptr,
                                           const std::vector<PlacedLabel>* placement = nullptr,
                                           const LayoutChoice* layout = nullptr,
                                           const MergeFacts& merged = {});

// The same written as it is made: on an error, what was written before it is in out, and
// the caller throws it away.
std::optional<std::string> writeLayoutJson(TextSink& out, const DataSet& dataSet,
                                           const FlowNode* root, const Scene& scene,
                                           const PlaneProjection* projection = nullptr,
                                           const std::vector<PlacedLabel>* placement = nullptr,
                                           const LayoutChoice* layout = nullptr,
                                           const MergeFacts& merged = {});

}  // namespace flowmap
