// Reader, every layout pass with edge routing on, the scene walk and the JSON and SVG writers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_map_checks.h"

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
  require(opened.map->data.edgeRoutingEnabled(), "the appended line switches routing on");
  require(opened.map->root == opened.map->data.source(), "the tree hangs from the source");

  const flowmap::Scene& scene = opened.scene;
  require(scene.order.size() == scene.strokes.size() + scene.labels.size(),
          "every stroke and label is drawn once");
  for (const flowmap::Label& label : scene.labels) {
    require(label.node != nullptr && label.x == label.node->position.x &&
                label.y == label.node->position.y,
            "every label is anchored at its place's own position");
  }

  std::string json;
  flowmap::fuzz::checkLaidOutMap(opened, options, json);
  return 0;
}
