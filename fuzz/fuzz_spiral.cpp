// Reader, the spiral layout, the scene walk and the JSON and SVG writers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_map_checks.h"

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
  require(opened.map->root == opened.map->data.source(), "the tree hangs from the source");

  std::string json;
  const flowmap::fuzz::TreeWalk walk = flowmap::fuzz::checkLaidOutMap(opened, options, json);
  require(!walk.nodeSeenTwice, "no node is reached twice");
  require(walk.destinations == opened.map->data.destinations().size(),
          "every destination is in the tree");
  require(json.rfind("{\"layout\":\"spiral\"", 0) == 0, "the JSON names its layout");
  return 0;
}
