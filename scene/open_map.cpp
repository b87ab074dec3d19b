#include "scene/open_map.h"

#include <cmath>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "layout/pipeline.h"
#include "layout/spiral_layout.h"

namespace flowmap {

namespace {

// Takes every place through the projection; the layout then works in its plane.
std::optional<LoadError> project(LaidOutMap& map, const ProjectionFactory& factory,
                                 const std::string& fileName) {
  DataSet& data = map.data;
  std::string error;
  map.projection = factory(data.source()->position, error);
  if (!map.projection) return LoadError{fileName, 0, error};

  const std::vector<FlowNode*> destinations = data.destinations();
  std::vector<double> x, y;
  x.reserve(destinations.size() + 1);
  y.reserve(destinations.size() + 1);
  x.push_back(static_cast<double>(data.source()->position.x));
  y.push_back(static_cast<double>(data.source()->position.y));
  for (const FlowNode* node : destinations) {
    x.push_back(static_cast<double>(node->position.x));
    y.push_back(static_cast<double>(node->position.y));
  }
  map.filePositions.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    map.filePositions[i] = {static_cast<float>(x[i]), static_cast<float>(y[i])};
  }
  if (auto failure = map.projection->forward(x, y)) {
    return LoadError{fileName, data.placeLine(failure->index), std::move(failure->message)};
  }
  std::vector<Vec2> positions(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    positions[i] = {static_cast<float>(x[i]), static_cast<float>(y[i])};
    if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y)) {
      return LoadError{fileName, data.placeLine(i), "the projected position is not finite"};
    }
    // The same bound the reader puts on the file's own coordinates.
    if (std::fabs(positions[i].x) > maxCoordinate || std::fabs(positions[i].y) > maxCoordinate) {
      return LoadError{fileName, data.placeLine(i),
                       "the projected position is beyond 1e18 in magnitude, where the layout's "
                       "distances would overflow"};
    }
  }
  data.relocatePlaces(positions);
  return std::nullopt;
}

OpenedMap cancelled() {
  OpenedMap opened;
  opened.cancelled = true;
  return opened;
}

OpenedMap readFailed(LoadError error) {
  if (error.cancelled) return cancelled();
  OpenedMap opened;
  opened.error = std::move(error);
  return opened;
}

OpenedMap layOut(std::shared_ptr<LaidOutMap> map, const std::string& fileName,
                 const OpenOptions& options, const ProgressCallback& progress) {
  OpenedMap opened;
  if (options.minFlow) opened.leftOut = map->data.leaveOutBelow(*options.minFlow);
  if (options.projection) {
    if (auto error = project(*map, options.projection, fileName)) {
      opened.error = std::move(error);
      return opened;
    }
  }
  map->layout = options.layout;
  if (options.layout.kind == LayoutKind::Spiral) {
    const SpiralOptions spiral{options.layout.spiralAngle, options.scene.minSplineWidth,
                               options.scene.maxSplineWidth};
    map->root = layoutSpiral(map->data, spiral, progress);
  } else {
    map->root = layoutDataSet(map->data, progress);
  }
  if (map->root == nullptr || !goOn(progress, LoadStage::Drawing, 0.0)) return cancelled();
  opened.scene = buildScene(map->root, options.scene, map->layout.kind);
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

OpenedMap openMap(const std::string& path, const OpenOptions& options,
                  const ProgressCallback& progress) {
  auto map = std::make_shared<LaidOutMap>();
  if (auto error = map->data.load(path, progress)) return readFailed(std::move(*error));
  return layOut(std::move(map), path, options, progress);
}

OpenedMap openMapFromStream(std::FILE* file, const std::string& fileName,
                            const OpenOptions& options, const ProgressCallback& progress) {
  auto map = std::make_shared<LaidOutMap>();
  if (auto error = map->data.loadFromStream(file, fileName, progress)) {
    return readFailed(std::move(*error));
  }
  return layOut(std::move(map), fileName, options, progress);
}

OpenedMap openMapFromText(std::string_view text, const std::string& fileName,
                          const OpenOptions& options, const ProgressCallback& progress) {
  auto map = std::make_shared<LaidOutMap>();
  if (auto error = map->data.loadFromText(text, fileName, progress)) {
    return readFailed(std::move(*error));
  }
  return layOut(std::move(map), fileName, options, progress);
}

}  // namespace flowmap
