#include "output/export_run.h"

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
  return open;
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
  // Placement, the legend and fitting measure text with the face the labels are drawn in.
  std::unique_ptr<FontFace> face;
  std::vector<LabelExtents> extents;
  if (placing || legend || (options_.fit && (json || image))) {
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
  if (legend) {
    legend_ = buildLegend(scene_, map_.root->flow, options_.scene, picture, face.get());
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

std::optional<std::string> ExportRun::write(TextSink& sink) {
  const PlaneProjection* projection = map_.projection.get();
  if (options_.format == "png") {
    sink.append(png_);
    return std::nullopt;
  }
  if (options_.format == "json") {
    return writeLayoutJson(sink, map_.data, map_.root, scene_, projection, overlays_.placedLabels);
  }
  if (options_.format == "geojson") return writeGeoJson(sink, map_.data, scene_, projection);
  writeSvg(sink, scene_, box_, options_.width, options_.height, overlays_, basemap_);
  return std::nullopt;
}

}  // namespace flowmap
