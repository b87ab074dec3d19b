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
  open.layout = options.layout;
  if (options.scene.widthUnit == WidthUnit::Pixels) {
    // The picture before --fit, which needs the scene; the run builds the scene again for
    // the view it ends up with.
    open.unitsPerPixel = [options](const LaidOutMap& map) {
      const ViewState view = exportViewState(options, map);
      return pixelSpan(view, viewExtents(map.data.minCorner(), map.data.maxCorner()), options.width,
                       options.height);
    };
  }
  return open;
}

ViewState exportViewState(const ExportOptions& options, const LaidOutMap& map,
                          const BasemapLayer* basemap) {
  ViewState view;
  view.viewWidth = options.width;
  view.viewHeight = options.height;
  const ViewScale scale = options.scale.value_or(defaultScale(map.projection != nullptr));
  view.scaleX = scale.x;
  view.scaleY = scale.y;
  if (options.view) {
    view.centerX = options.view->x;
    view.centerY = options.view->y;
    view.zoom = options.view->zoom;
  } else {
    const Extents extents =
        viewExtents(map.data.minCorner(), map.data.maxCorner(), loneSpan(basemap));
    centreOnExtents(view, extents.minCorner, extents.maxCorner);
  }
  return view;
}

ExportRun::ExportRun(const ExportOptions& options, const LaidOutMap& map, const Scene& scene,
                     const BasemapLayer* basemap)
    : options_(options), map_(map), scene_(&scene), basemap_(basemap) {}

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
    if (face) extents = measureLabels(*scene_, *face);
    if (!face && (placing || legend)) {
      return "no label font found; placed labels and the legend need one to measure text";
    }
  }
  const Extents shown =
      viewExtents(map_.data.minCorner(), map_.data.maxCorner(), loneSpan(basemap_));
  const Vec2 low = shown.minCorner;
  const Vec2 high = shown.maxCorner;
  ViewState view = exportViewState(options_, map_, basemap_);
  if (options_.fit) view = fitView(view, low, high, *scene_, extents);
  box_ = computeViewBox(view, true, low, high);

  // Widths in pixels become map units for the picture's view, fitted or not.
  const SceneOptions drawn = widthsInMapUnits(
      exportSceneOptions(options_), pixelSpan(view, shown, options_.width, options_.height));
  if (options_.scene.widthUnit == WidthUnit::Pixels) {
    ownScene_ = buildScene(map_.root, drawn);
    scene_ = &ownScene_;
    if (const auto bad = findNonFinite(ownScene_)) {
      return "the layout has a non-finite " + *bad + " value";
    }
  }

  const PixelMap picture(box_, options_.width, options_.height);
  if (placing) {
    placement_ =
        placeLabels(*scene_, extents, labelImportance(*scene_, map_.data.destinations()), picture);
    overlays_.placedLabels = &placement_;
  }
  if (legend) {
    legend_ = buildLegend(*scene_, map_.root->flow, drawn, picture, face.get());
    overlays_.legend = &legend_;
  }
  if (options_.format != "png") return std::nullopt;
#ifdef FLOWMAP_HAVE_PNG
  std::string error;
  const auto pixels = renderOffscreen(*scene_, box_, options_.width, options_.height, error,
                                      nullptr, overlays_, basemap_);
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
    return writeError(writeLayoutJson(sink, map_.data, map_.root, *scene_, projection,
                                      overlays_.placedLabels, &map_.layout));
  }
  if (options_.format == "geojson") {
    return writeError(writeGeoJson(sink, map_.data, *scene_, projection, map_.filePositions));
  }
  writeSvg(sink, *scene_, box_, options_.width, options_.height, overlays_, basemap_);
  return std::nullopt;
}

}  // namespace flowmap
