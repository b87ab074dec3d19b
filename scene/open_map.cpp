/*
 * Opens a flow map from a path, an open stream or text in memory: each entry point loads a DataSet
 * into a fresh LaidOutMap and hands it to layOut. layOut drops flows below the minimum, projects
 * the places when a projection factory is given, then lays out either the places themselves or
 * merged groups of them and builds the scene. Load, projection and non-finite-scene failures come
 * back in OpenedMap.error, and a progress stop comes back as a cancelled result with no map. A
 * merged map keeps a PlaceMerge holding the unmerged places and their hierarchy, so remergeMap can
 * cut them again for a new view without rereading the file.
 */
#include "scene/open_map.h"

#include <cmath>
#include <utility>
#include <vector>

#include "data/data_set.h"
#include "layout/pipeline.h"
#include "layout/spiral_layout.h"
#include "scene/flow_text.h"

namespace flowmap {

namespace {

// Takes every place through the projection; the layout then works in its plane.
std::optional<LoadError> project(LaidOutMap& map, const ProjectionFactory& factory,
                                 const std::string& fileName) {
  // A reference, so relocatePlaces below moves the places of map itself.
  DataSet& data = map.data;
  std::string error;
  map.projection = factory(data.source()->position, error);
  if (!map.projection) return LoadError{fileName, 0, error};

  // Index 0 is the source and index i is destination i - 1; placeLine is asked with these same
  // indices.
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
  // The file's coordinates are saved here because forward replaces x and y with projected values.
  map.filePositions.resize(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    map.filePositions[i] = {static_cast<float>(x[i]), static_cast<float>(y[i])};
  }
  // A failure names the index of the place that could not be projected, which is turned into its
  // file line.
  if (auto failure = map.projection->forward(x, y)) {
    return LoadError{fileName, data.placeLine(failure->index), std::move(failure->message)};
  }
  std::vector<Vec2> positions(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    positions[i] = {static_cast<float>(x[i]), static_cast<float>(y[i])};
    // Tested on the float values, after narrowing, since those are what the layout receives.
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
  // Reached only when every place passed, so on any failure the data set's positions stay as read.
  data.relocatePlaces(positions);
  return std::nullopt;
}

OpenedMap cancelled() {
  OpenedMap opened;
  opened.cancelled = true;
  return opened;
}

OpenedMap readFailed(LoadError error) {
  // A read stopped by progress is reported as a cancellation rather than as an error.
  if (error.cancelled) return cancelled();
  OpenedMap opened;
  opened.error = std::move(error);
  return opened;
}

// Lays out the places of map and builds the scene.
OpenedMap layOutPlaces(std::shared_ptr<LaidOutMap> map, const std::string& fileName,
                       const OpenOptions& options, const ProgressCallback& progress) {
  OpenedMap opened;
  map->layout = options.layout;
  // Pixel widths become map units here; without the callback the factor is 1, so the widths are
  // used unchanged.
  const SceneOptions scene =
      widthsInMapUnits(options.scene, options.unitsPerPixel ? options.unitsPerPixel(*map) : 1.0);
  // The spiral layout gets the converted spline widths so it can keep places clear of the strokes.
  if (options.layout.kind == LayoutKind::Spiral) {
    const SpiralOptions spiral{options.layout.spiralAngle, scene.minSplineWidth,
                               scene.maxSplineWidth};
    map->root = layoutSpiral(map->data, spiral, progress);
  } else {
    map->root = layoutDataSet(map->data, progress);
  }
  // A null root or a progress callback that refuses the drawing stage both end as a cancellation,
  // and the map is dropped.
  if (map->root == nullptr || !goOn(progress, LoadStage::Drawing, 0.0)) return cancelled();
  opened.scene = buildScene(map->root, scene, map->layout.kind);
  if (const auto bad = findNonFinite(opened.scene)) {
    opened.error = LoadError{fileName, 0, "the layout has a non-finite " + *bad + " value"};
    // The scene is rebuilt without the width reference; if that version is finite, the message
    // blames the reference and quotes the map's own total flow.
    if (const auto reference = options.scene.widthReference) {
      // Drawn against its own total the map would be finite: the reference is to blame.
      SceneOptions own = options.scene;
      own.widthReference.reset();
      if (!findNonFinite(buildScene(map->root, own, map->layout.kind))) {
        opened.error->message = "the width reference " +
                                formatFlow(static_cast<double>(*reference)) +
                                " is too small for this map, whose total flow is " +
                                formatFlow(static_cast<double>(map->root->flow)) +
                                ": its strokes would be too wide to draw";
      }
    }
    // The scene is emptied and no map is attached, so callers see only the error and the
    // undrawable flag.
    opened.undrawable = true;
    opened.scene = Scene{};
    return opened;
  }
  opened.map = std::move(map);
  return opened;
}

// Cuts the places at the rung of view and lays the groups out.
OpenedMap layOutMerged(std::shared_ptr<const LaidOutMap> places,
                       std::shared_ptr<const PlaceHierarchy> hierarchy, float radius,
                       const ViewState& view, const std::string& fileName,
                       const OpenOptions& options, const ProgressCallback& progress) {
  // The merge remembers its radius, rung and source places so that mergeChanges and remergeMap can
  // compare and redo it later.
  auto merge = std::make_shared<PlaceMerge>();
  merge->radius = radius;
  merge->level = mergeLevel(view, radius);
  MergedPlaces merged = mergePlaces(*places, *hierarchy, merge->level);
  merge->members = std::move(merged.members);
  merge->index = std::move(merged.index);
  merge->places = std::move(places);
  merge->hierarchy = std::move(hierarchy);
  auto map = std::make_shared<LaidOutMap>();
  map->data = std::move(merged.data);
  // The merged map shares the projection of the unmerged places, which were already projected.
  map->projection = merge->places->projection;
  map->filePositions = std::move(merged.filePositions);
  map->merge = std::move(merge);
  return layOutPlaces(std::move(map), fileName, options, progress);
}

OpenedMap layOut(std::shared_ptr<LaidOutMap> map, const std::string& fileName,
                 const OpenOptions& options, const ProgressCallback& progress) {
  // leftOut is filled in even when projection fails, so the caller still learns what the minimum
  // flow removed.
  LeftOut leftOut;
  if (options.minFlow) leftOut = map->data.leaveOutBelow(*options.minFlow);
  if (options.projection) {
    if (auto error = project(*map, options.projection, fileName)) {
      OpenedMap opened;
      opened.error = std::move(error);
      opened.leftOut = leftOut;
      return opened;
    }
  }
  OpenedMap opened;
  // Merging happens only when a view callback is given; the view is asked for after projection, so
  // it sees projected positions.
  if (options.merge && options.merge->view) {
    const ViewState view = options.merge->view(*map);
    auto hierarchy = placeHierarchy(*map, view.scaleX, view.scaleY);
    opened = layOutMerged(std::move(map), std::move(hierarchy), options.merge->radius, view,
                          fileName, options, progress);
  } else {
    opened = layOutPlaces(std::move(map), fileName, options, progress);
  }
  opened.leftOut = leftOut;
  return opened;
}

}  // namespace

OpenedMap openMap(const std::string& path, const OpenOptions& options,
                  const ProgressCallback& progress) {
  auto map = std::make_shared<LaidOutMap>();
  // Each entry point starts from a fresh map; read failures pass through readFailed so that
  // cancellation is kept.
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

bool mergeChanges(const PlaceMerge& merge, const ViewState& view) {
  // Exact float comparison: any change in scale counts as a change.
  return mergeLevel(view, merge.radius) != merge.level ||
         merge.hierarchy->scaleX() != view.scaleX || merge.hierarchy->scaleY() != view.scaleY;
}

OpenedMap remergeMap(const PlaceMerge& merge, const ViewState& view, const OpenOptions& options,
                     const ProgressCallback& progress) {
  std::shared_ptr<const PlaceHierarchy> hierarchy = merge.hierarchy;
  // The hierarchy depends on the scales, so it is rebuilt from the unmerged places only when they
  // differ.
  if (hierarchy->scaleX() != view.scaleX || hierarchy->scaleY() != view.scaleY) {
    hierarchy = placeHierarchy(*merge.places, view.scaleX, view.scaleY);
  }
  // The file name is empty, so an error raised by this layout names no file.
  return layOutMerged(merge.places, std::move(hierarchy), merge.radius, view, std::string(),
                      options, progress);
}

}  // namespace flowmap
