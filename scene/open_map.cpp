#include "scene/open_map.h"

#include <utility>

#include "layout/pipeline.h"

namespace flowmap {

namespace {

OpenedMap cancelled() {
  OpenedMap opened;
  opened.cancelled = true;
  return opened;
}

OpenedMap readFailed(LoadError error) {
  if (error.cancelled) return cancelled();
  return {nullptr, {}, std::move(error), false};
}

OpenedMap layOut(std::shared_ptr<LaidOutMap> map, const std::string& fileName,
                 const SceneOptions& options, const ProgressCallback& progress) {
  OpenedMap opened;
  map->root = layoutDataSet(map->data, progress);
  if (map->root == nullptr || !goOn(progress, LoadStage::Drawing, 0.0)) return cancelled();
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

OpenedMap openMap(const std::string& path, const SceneOptions& options,
                  const ProgressCallback& progress) {
  auto map = std::make_shared<LaidOutMap>();
  if (auto error = map->data.load(path, progress)) return readFailed(std::move(*error));
  return layOut(std::move(map), path, options, progress);
}

OpenedMap openMapFromText(std::string_view text, const std::string& fileName,
                          const SceneOptions& options, const ProgressCallback& progress) {
  auto map = std::make_shared<LaidOutMap>();
  if (auto error = map->data.loadFromText(text, fileName, progress)) {
    return readFailed(std::move(*error));
  }
  return layOut(std::move(map), fileName, options, progress);
}

}  // namespace flowmap
