// Reader, every layout pass with edge routing on, the scene walk and the JSON and SVG writers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "export/json_writer.h"
#include "export/svg_writer.h"
#include "fuzz/fuzz_checks.h"
#include "scene/open_map.h"
#include "scene/view_box.h"
#include "tree/walk.h"

using flowmap::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last edge-routing line wins, so one appended after the input forces routing on.
  std::string text(reinterpret_cast<const char*>(data), size);
  text += "\ne1\n";

  flowmap::SceneOptions options;
  options.showBoundingBoxes = true;
  const flowmap::OpenedMap opened = flowmap::openMapFromText(text, "fuzz.flm", options);
  if (opened.error) {
    require(!opened.map && opened.scene.order.empty(), "a refused map leaves nothing to draw");
    return 0;
  }
  const flowmap::DataSet& set = opened.map->data;
  const flowmap::FlowNode* root = opened.map->root;
  require(set.edgeRoutingEnabled(), "the appended line switches routing on");
  require(root == set.source(), "the tree hangs from the source");

  // The reader's bounds on coordinates and flows keep every position and sum of the layout
  // finite.
  auto checkFinite = [](const flowmap::FlowNode* node) {
    require(std::isfinite(node->position.x) && std::isfinite(node->position.y) &&
                std::isfinite(node->flow),
            "every node of the laid-out tree has a finite position and flow");
  };
  checkFinite(root);
  std::unordered_set<const flowmap::FlowNode*> seen{root};
  flowmap::walkTree(flowmap::NodeFrame(root),
                    [&](auto&, const flowmap::FlowNode* child, std::size_t) {
                      if (!seen.insert(child).second) return false;
                      checkFinite(child);
                      return true;
                    });

  const flowmap::Scene& scene = opened.scene;
  require(scene.order.size() == scene.strokes.size() + scene.labels.size(),
          "every stroke and label is drawn once");

  // JSON carries no boxes; its strokes and labels are the same.
  std::string json;
  flowmap::SceneOptions jsonOptions = options;
  jsonOptions.showBoundingBoxes = false;
  const flowmap::Scene jsonScene = flowmap::buildScene(root, jsonOptions);
  require(!flowmap::writeLayoutJson(json, set, root, jsonScene),
          "a map that opened writes as JSON");
  require(flowmap::fuzz::isValidUtf8(json), "JSON output is UTF-8");

  flowmap::ViewState view;
  const flowmap::ViewBox box = flowmap::centreOnExtents(view, set.minCorner(), set.maxCorner());
  std::string svg;
  flowmap::writeSvg(svg, scene, box, view.viewWidth, view.viewHeight);
  require(flowmap::fuzz::isValidUtf8(svg), "SVG output is UTF-8");
  require(flowmap::fuzz::isXmlText(svg), "SVG output holds only characters XML allows");
  return 0;
}
