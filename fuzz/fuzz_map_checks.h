#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_set>

#include "export/json_writer.h"
#include "export/svg_writer.h"
#include "fuzz/fuzz_checks.h"
#include "scene/open_map.h"
#include "scene/view_box.h"
#include "tree/walk.h"

namespace flowmap::fuzz {

// What the walk of a laid-out tree found: whether any node was reached twice, and how many
// destinations it reached.
struct TreeWalk {
  bool nodeSeenTwice = false;
  std::size_t destinations = 0;
};

// The checks every laid-out map passes, whichever layout made it: every node reached has a
// finite position and flow, the map writes as JSON (without boxes) and the JSON and the SVG of
// its scene are well-formed text. Returns the walk and, in json, the JSON.
inline TreeWalk checkLaidOutMap(const OpenedMap& opened, const SceneOptions& options,
                                std::string& json) {
  const DataSet& set = opened.map->data;
  const FlowNode* root = opened.map->root;
  // The reader's bounds on coordinates and flows keep every position and sum of the layout
  // finite.
  const auto checkFinite = [](const FlowNode* node) {
    require(std::isfinite(node->position.x) && std::isfinite(node->position.y) &&
                std::isfinite(node->flow),
            "every node of the laid-out tree has a finite position and flow");
  };
  checkFinite(root);
  TreeWalk walk;
  std::unordered_set<const FlowNode*> seen{root};
  walkTree(NodeFrame(root), [&](auto&, const FlowNode* child, std::size_t) {
    if (!seen.insert(child).second) {
      walk.nodeSeenTwice = true;
      return false;
    }
    checkFinite(child);
    if (child->kind == NodeKind::Destination) ++walk.destinations;
    return true;
  });

  // JSON carries no boxes; its strokes and labels are the same.
  SceneOptions jsonOptions = options;
  jsonOptions.showBoundingBoxes = false;
  const Scene jsonScene = buildScene(root, jsonOptions, opened.map->layout.kind);
  require(!writeLayoutJson(json, set, root, jsonScene, nullptr, nullptr, &opened.map->layout),
          "a map that opened writes as JSON");
  require(isValidUtf8(json), "JSON output is UTF-8");

  ViewState view;
  const ViewBox box = centreOnExtents(view, set.minCorner(), set.maxCorner());
  std::string svg;
  writeSvg(svg, opened.scene, box, view.viewWidth, view.viewHeight);
  require(isValidUtf8(svg), "SVG output is UTF-8");
  require(isXmlText(svg), "SVG output holds only characters XML allows");
  return walk;
}

}  // namespace flowmap::fuzz
