#include "output/export_run.h"

#include <algorithm>
#include <utility>

#include "export/geojson_writer.h"
#include "export/json_writer.h"
#include "export/svg_writer.h"
#include "scene/fit.h"
#include "scene/pixel_map.h"
#ifdef FLOWMAP_HAVE_PNG
#include "export/png_writer.h"
#include "render/offscreen.h"
#endif

namespace flowmap {

SceneOptions exportSceneOptions(const ExportOptions& options) {
  SceneOptions scene = options.scene;
  if (!options.isPicture()) scene.showBoundingBoxes = false;
  return scene;
}

OpenOptions exportOpenOptions(const ExportOptions& options, ProjectionFactory projection) {
  OpenOptions open(exportSceneOptions(options), std::move(projection));
  open.minFlow = options.minFlow;
  open.layout = options.layout;
  if (options.mergeRadius) {
    open.merge = OpenOptions::Merge{*options.mergeRadius, [options](const LaidOutMap& places) {
                                      return exportViewState(options, places);
                                    }};
  }
  return open;
}

namespace {

// Placement, the legend and fitting measure text with the face the labels are drawn in.
bool measuresText(const ExportOptions& options) {
  const bool json = options.format == "json";
  const bool image = options.isPicture();
  return ((options.placeLabels && (json || image)) || (options.legend && image) ||
          (options.fit && (json || image)));
}

}  // namespace

void fitMergedMap(const ExportOptions& options, const OpenOptions& open, OpenedMap& opened) {
  if (!options.fit || !opened.map || !opened.map->merge) return;
  std::unique_ptr<FontFace> face;
  if (measuresText(options)) face = FontFace::openLabelFont();
  std::vector<int> tried;
  for (int round = 0; round < 4; ++round) {
    const LaidOutMap& map = *opened.map;
    tried.push_back(map.merge->level);
    std::vector<LabelExtents> extents;
    if (face) extents = measureLabels(opened.scene, *face);
    const ViewState view = fitView(exportViewState(options, map), map.data.minCorner(),
                                   map.data.maxCorner(), opened.scene, extents);
    // A rung tried before would only lead round the same circle.
    const int level = mergeLevel(view, map.merge->radius);
    if (std::find(tried.begin(), tried.end(), level) != tried.end()) return;
    OpenedMap next = remergeMap(*map.merge, view, open);
    if (!next.map) return;
    next.leftOut = opened.leftOut;
    opened = std::move(next);
  }
}

ViewState exportViewState(const ExportOptions& options, const LaidOutMap& map) {
  ViewState view;
  view.viewWidth = options.width;
  view.viewHeight = options.height;
  const ViewScale scale = options.scale.value_or(defaultScale(map.projection != nullptr));
  view.scaleX = scale.x;
  view.scaleY = scale.y;
  const Vec2 low = map.data.minCorner();
  const Vec2 high = map.data.maxCorner();
  if (options.view) {
    view.centerX = options.view->x;
    view.centerY = options.view->y;
    view.zoom = options.view->zoom;
  } else {
    centreOnExtents(view, low, high);
  }
  return view;
}

ExportRun::ExportRun(const ExportOptions& options, const LaidOutMap& map, const Scene& scene,
                     const BasemapLayer* basemap)
    : options_(options), map_(map), scene_(scene), basemap_(basemap) {}

ExportRun::~ExportRun() = default;

std::optional<std::string> ExportRun::prepare() {
  const bool json = options_.format == "json";
  const bool image = options_.isPicture();
  const bool placing = options_.placeLabels && (json || image);
  const bool legend = options_.legend && image;
  std::unique_ptr<FontFace> face;
  std::vector<LabelExtents> extents;
  if (measuresText(options_)) {
    face = FontFace::openLabelFont();
    if (face) extents = measureLabels(scene_, *face);
    if (!face && (placing || legend)) {
      return "no label font found; placed labels and the legend need one to measure text";
    }
  }
  const Vec2 low = map_.data.minCorner();
  const Vec2 high = map_.data.maxCorner();
  ViewState view = exportViewState(options_, map_);
  if (options_.fit) view = fitView(view, low, high, scene_, extents);
  box_ = computeViewBox(view, true, low, high);

  const PixelMap picture(box_, options_.width, options_.height);
  if (placing) {
    placement_ =
        placeLabels(scene_, extents, labelImportance(scene_, map_.data.destinations()), picture);
    overlays_.placedLabels = &placement_;
  }
  if (options_.symbols && image) {
    symbols_ = buildSymbols(map_);
    overlays_.symbols = &symbols_;
  }
  if (legend) {
    legend_ = buildLegend(scene_, map_.root->flow, options_.scene, picture, face.get(),
                          largestSymbolFlow(symbols_));
    overlays_.legend = &legend_;
  }
  if (options_.format != "png") return std::nullopt;
#ifdef FLOWMAP_HAVE_PNG
  std::string error;
  const auto pixels = renderOffscreen(scene_, box_, options_.width, options_.height, error, nullptr,
                                      overlays_, basemap_);
  if (!pixels) return "cannot render the picture: " + error;
  if (!encodePng(*pixels, png_)) return std::string("cannot encode the PNG");
  return std::nullopt;
#else
  return std::string("this build has no PNG export");
#endif
}

namespace {

// A writer's error as a sentence: the writers name only the kind of a value they cannot write.
std::optional<std::string> writeError(std::optional<std::string> error) {
  if (error && error->starts_with("non-finite")) return "the layout has a " + *error + " value";
  return error;
}

}  // namespace

std::optional<std::string> ExportRun::write(TextSink& sink) {
  const PlaneProjection* projection = map_.projection.get();
  if (options_.format == "png") {
    sink.append(png_);
    return std::nullopt;
  }
  if (options_.format == "json") {
    return writeError(writeLayoutJson(sink, map_.data, map_.root, scene_, projection,
                                      overlays_.placedLabels, &map_.layout,
                                      MergeFacts{map_.merge.get(), box_}));
  }
  if (options_.format == "geojson") {
    return writeError(
        writeGeoJson(sink, map_.data, scene_, projection, map_.filePositions, map_.merge.get()));
  }
  writeSvg(sink, scene_, box_, options_.width, options_.height, overlays_, basemap_);
  return std::nullopt;
}

}  // namespace flowmap
