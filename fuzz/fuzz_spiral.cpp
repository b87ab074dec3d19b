// Reader, the spiral layout, the scene walk and the JSON and SVG writers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "export/json_writer.h"
#include "export/svg_writer.h"
#include "fuzz/fuzz_checks.h"
#include "scene/open_map.h"
#include "scene/view_box.h"
#include "tree/walk.h"

using flowmap::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  flowmap::SceneOptions options;
  options.showBoundingBoxes = true;
  const flowmap::OpenOptions open(options, {}, {flowmap::LayoutKind::Spiral, 25.0f});
  const flowmap::OpenedMap opened = flowmap::openMapFromText(text, "fuzz.flm", open);
  if (opened.error) {
    require(!opened.map && opened.scene.order.empty(), "a refused map leaves nothing to draw");
    return 0;
  }
  const flowmap::DataSet& set = opened.map->data;
  const flowmap::FlowNode* root = opened.map->root;
  require(root == set.source(), "the tree hangs from the source");

  // Every destination is reached once, and every node is where the drawing can put it.
  std::unordered_set<const flowmap::FlowNode*> seen{root};
  std::size_t destinations = 0;
  flowmap::walkTree(flowmap::NodeFrame(root),
                    [&](auto&, const flowmap::FlowNode* child, std::size_t) {
                      require(seen.insert(child).second, "no node is reached twice");
                      require(std::isfinite(child->position.x) &&
                                  std::isfinite(child->position.y) && std::isfinite(child->flow),
                              "every node has a finite position and flow");
                      if (child->kind == flowmap::NodeKind::Destination) ++destinations;
                    });
  require(destinations == set.destinations().size(), "every destination is in the tree");

  std::string json;
  flowmap::SceneOptions jsonOptions = options;
  jsonOptions.showBoundingBoxes = false;
  const flowmap::Scene jsonScene = flowmap::buildScene(root, jsonOptions);
  require(
      !flowmap::writeLayoutJson(json, set, root, jsonScene, nullptr, nullptr, &opened.map->layout),
      "a map that opened writes as JSON");
  require(json.rfind("{\"layout\":\"spiral\"", 0) == 0, "the JSON names its layout");

  flowmap::ViewState view;
  const flowmap::ViewBox box = flowmap::centreOnExtents(view, set.minCorner(), set.maxCorner());
  std::string svg;
  flowmap::writeSvg(svg, opened.scene, box, view.viewWidth, view.viewHeight);
  require(flowmap::fuzz::isXmlText(svg), "SVG output holds only characters XML allows");
  return 0;
}
