// Reader, every layout pass with edge routing on, the scene walk and the JSON and SVG writers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/data_set.h"
#include "fuzz/fuzz_checks.h"
#include "layout/pipeline.h"
#include "render/json_writer.h"
#include "render/scene_builder.h"
#include "render/svg_writer.h"
#include "render/view_box.h"

using flowmap::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last edge-routing line wins, so one appended after the input forces routing on.
  std::string text(reinterpret_cast<const char*>(data), size);
  text += "\ne1\n";

  flowmap::DataSet set;
  if (set.loadFromText(text, "fuzz.flm")) return 0;
  require(set.edgeRoutingEnabled(), "the appended line switches routing on");
  const flowmap::FlowNode* root = flowmap::layoutDataSet(set);
  require(root == set.source(), "the tree hangs from the source");

  // The reader's bounds on coordinates and flows keep every position and sum of the layout
  // finite; only stroke widths, from flows that nearly cancel, may still overflow (and with
  // them the start points they shift).
  std::unordered_set<const flowmap::FlowNode*> seen;
  std::vector<const flowmap::FlowNode*> stack{root};
  while (!stack.empty()) {
    const flowmap::FlowNode* node = stack.back();
    stack.pop_back();
    if (!seen.insert(node).second) continue;
    require(std::isfinite(node->position.x) && std::isfinite(node->position.y) &&
                std::isfinite(node->flow),
            "every node of the laid-out tree has a finite position and flow");
    for (const flowmap::FlowNode* child : node->children) stack.push_back(child);
  }

  flowmap::SceneOptions options;
  options.showBoundingBoxes = true;
  const flowmap::Scene scene = flowmap::buildScene(root, options);
  require(scene.order.size() == scene.strokes.size() + scene.labels.size(),
          "every stroke and label is drawn once");

  std::string json;
  flowmap::SceneOptions jsonOptions = options;
  jsonOptions.showBoundingBoxes = false;
  const flowmap::Scene jsonScene = flowmap::buildScene(root, jsonOptions);
  if (flowmap::writeLayoutJson(json, set, root, jsonScene)) {
    require(json.empty(), "a refused JSON export writes nothing");
  } else {
    require(flowmap::fuzz::isValidUtf8(json), "JSON output is UTF-8");
  }

  flowmap::ViewState view;
  const flowmap::Vec2 low = set.minCorner();
  const flowmap::Vec2 high = set.maxCorner();
  view.centerX = (low.x + high.x) / 2.0f;
  view.centerY = (low.y + high.y) / 2.0f;
  const flowmap::ViewBox box = flowmap::computeViewBox(view, set.isLoaded(), low, high);
  std::string svg;
  flowmap::writeSvg(svg, scene, box, view.viewWidth, view.viewHeight);
  require(flowmap::fuzz::isValidUtf8(svg), "SVG output is UTF-8");
  require(flowmap::fuzz::isXmlText(svg), "SVG output holds only characters XML allows");
  return 0;
}
