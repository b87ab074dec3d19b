#include "scene/open_map.h"

#include <utility>

#include "layout/pipeline.h"

namespace flowmap {

namespace {

OpenedMap layOut(std::shared_ptr<LaidOutMap> map, const std::string& fileName,
                 const SceneOptions& options) {
  OpenedMap opened;
  map->root = layoutDataSet(map->data);
  opened.scene = buildScene(map->root, options);
  if (const auto bad = findNonFinite(opened.scene)) {
    opened.error = LoadError{fileName, 0, "the layout has a non-finite " + *bad + " value"};
    opened.undrawable = true;
    opened.scene = Scene{};
    return opened;
  }
  opened.map = std::move(map);
  return opened;
}

}  // namespace

OpenedMap openMap(const std::string& path, const SceneOptions& options) {
  auto map = std::make_shared<LaidOutMap>();
  if (auto error = map->data.load(path)) return {nullptr, {}, std::move(error), false};
  return layOut(std::move(map), path, options);
}

OpenedMap openMapFromText(std::string_view text, const std::string& fileName,
                          const SceneOptions& options) {
  auto map = std::make_shared<LaidOutMap>();
  if (auto error = map->data.loadFromText(text, fileName)) {
    return {nullptr, {}, std::move(error), false};
  }
  return layOut(std::move(map), fileName, options);
}

}  // namespace flowmap
