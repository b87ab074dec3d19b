/*
 * Turns ExportOptions and maps that are already open and laid out into the exported file.
 * exportOpenOptions sets how a map is opened: the minimum flow, the layout, merging at a level
 * that depends on the export's view, and pixel widths turned into map units. When --fit is given,
 * fitMergedMap then re-merges until the fitted view and the merge level agree. ExportRun holds one
 * or more columns that share one view, and prepare() must run before write(). prepare() fixes the
 * view box, rebuilds scenes for pixel widths, builds each column's placed labels, symbols and
 * legend, and renders the PNG. write() picks the writer by format from that prepared state.
 */
#include "output/export_run.h"

#include <algorithm>
#include <utility>

#include "export/geojson_writer.h"
#include "export/html_writer.h"
#include "export/json_writer.h"
#include "export/svg_writer.h"
#include "scene/fit.h"
#include "scene/flow_text.h"
#include "scene/pixel_map.h"
#ifdef FLOWMAP_HAVE_PNG
#include "export/png_writer.h"
#include "render/offscreen.h"
#endif

namespace flowmap {

SceneOptions exportSceneOptions(const ExportOptions& options) {
  SceneOptions scene = options.scene;
  // Bounding boxes are drawn only in pictures, so JSON and GeoJSON output never carry them.
  if (!options.isPicture()) scene.showBoundingBoxes = false;
  return scene;
}

OpenOptions exportOpenOptions(const ExportOptions& options, ProjectionFactory projection) {
  // The lambdas below capture the options by value, so they stay valid after the caller's options
  // are gone.
  OpenOptions open(exportSceneOptions(options), std::move(projection));
  open.minFlow = options.minFlow;
  open.layout = options.layout;
  if (options.mergeRadius) {
    // The merge level depends on the view the export will show, so the merge step is handed a way
    // to compute that view for the laid-out places.
    open.merge = OpenOptions::Merge{*options.mergeRadius, [options](const LaidOutMap& places) {
                                      return exportViewState(options, places);
                                    }};
  }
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

namespace {

// Placement, the legend and fitting measure text with the face the labels are drawn in.
bool measuresText(const ExportOptions& options) {
  // JSON uses measured text for placement and fitting but has no legend; GeoJSON never measures
  // text.
  const bool json = options.format == "json";
  const bool image = options.isPicture();
  return ((options.placeLabels && (json || image)) || (options.legend && image) ||
          (options.fit && (json || image)));
}

}  // namespace

void fitMergedMap(const ExportOptions& options, const OpenOptions& open, OpenedMap& opened) {
  // Returns unless --fit is given and the open map is merged.
  if (!options.fit || !opened.map || !opened.map->merge) return;
  std::unique_ptr<FontFace> face;
  // If no font is found, the face stays null and the view is fitted without label sizes.
  if (measuresText(options)) face = FontFace::openLabelFont();
  std::vector<int> tried;
  // At most four re-merges. The map reference is taken again each round, because opened is
  // replaced at the end of the round.
  for (int round = 0; round < 4; ++round) {
    const LaidOutMap& map = *opened.map;
    tried.push_back(map.merge->level);
    std::vector<LabelExtents> extents;
    if (face) extents = measureLabels(opened.scene, *face);
    const ViewState view = fitView(exportViewState(options, map), map.data.minCorner(),
                                   map.data.maxCorner(), opened.scene, extents);
    // A rung tried before would only lead round the same circle.
    const int level = mergeLevel(view, map.merge->radius);
    // For example: the first round starts at level 2, and its fitted view asks for level 1, so the
    // map is re-merged at 1. If the next fitted view asks for 2 again, the loop stops and keeps
    // the level-1 map.
    if (std::find(tried.begin(), tried.end(), level) != tried.end()) return;
    OpenedMap next = remergeMap(*map.merge, view, open);
    if (!next.map) return;
    // The places left out of the first opening are carried over to the re-merged map.
    next.leftOut = opened.leftOut;
    opened = std::move(next);
  }
}

ViewState exportViewState(const ExportOptions& options, const LaidOutMap& map,
                          const BasemapLayer* basemap) {
  ViewState view;
  view.viewWidth = options.width;
  view.viewHeight = options.height;
  // Without a scale in the options, the default depends on whether the map has a projection.
  const ViewScale scale = options.scale.value_or(defaultScale(map.projection != nullptr));
  view.scaleX = scale.x;
  view.scaleY = scale.y;
  if (options.view) {
    view.centerX = options.view->x;
    view.centerY = options.view->y;
    view.zoom = options.view->zoom;
  } else {
    // Without an explicit view, the view is centred on the map's extents, widened by the basemap's
    // span when one is given.
    const Extents extents =
        viewExtents(map.data.minCorner(), map.data.maxCorner(), loneSpan(basemap));
    centreOnExtents(view, extents.minCorner, extents.maxCorner);
  }
  return view;
}

ExportRun::ExportRun(const ExportOptions& options, const LaidOutMap& map, const Scene& scene,
                     const BasemapLayer* basemap)
    : ExportRun(options, {ExportColumn{{}, &map, &scene}}, basemap) {}

// The columns must not be empty, because the first one supplies map_ and scene_.
ExportRun::ExportRun(const ExportOptions& options, std::vector<ExportColumn> columns,
                     const BasemapLayer* basemap)
    : options_(options),
      columns_(std::move(columns)),
      map_(*columns_.front().map),
      scene_(columns_.front().scene),
      basemap_(basemap) {}

ExportRun::~ExportRun() = default;

std::optional<std::string> ExportRun::prepare() {
  const bool json = options_.format == "json";
  const bool image = options_.isPicture();
  const bool placing = options_.placeLabels && (json || image);
  const bool legend = options_.legend && image;
  std::unique_ptr<FontFace> face;
  if (measuresText(options_)) {
    face = FontFace::openLabelFont();
    // A missing font is fatal only for placed labels and the legend; --fit alone goes on without
    // label sizes.
    if (!face && (placing || legend)) {
      return "no label font found; placed labels and the legend need one to measure text";
    }
  }
  // Columns share one view: the extents of them all.
  Vec2 low = map_.data.minCorner();
  Vec2 high = map_.data.maxCorner();
  // The extents are the union over every column; counting the first column twice changes nothing.
  for (const ExportColumn& column : columns_) {
    const Vec2 l = column.map->data.minCorner(), h = column.map->data.maxCorner();
    low = {std::min(low.x, l.x), std::min(low.y, l.y)};
    high = {std::max(high.x, h.x), std::max(high.y, h.y)};
  }
  const Extents shown = viewExtents(low, high, loneSpan(basemap_));
  low = shown.minCorner;
  high = shown.maxCorner;
  ViewState view = exportViewState(options_, map_, basemap_);
  // With several columns and no --view, the view is centred on the union rather than on the first
  // map alone.
  if (!options_.view && columns_.size() > 1) centreOnExtents(view, low, high);
  if (options_.fit) {
    std::vector<LabelExtents> extents;
    if (face) extents = measureLabels(*scene_, *face);
    view = fitView(view, low, high, *scene_, extents);
  }
  box_ = computeViewBox(view, true, low, high);

  // Widths in pixels become map units for the picture's view, fitted or not.
  const SceneOptions drawn = widthsInMapUnits(
      exportSceneOptions(options_), pixelSpan(view, shown, options_.width, options_.height));
  if (options_.scene.widthUnit == WidthUnit::Pixels) {
    ownScenes_.clear();
    // The reserve is required: each column.scene points into ownScenes_, and growing the vector
    // would leave those pointers dangling.
    ownScenes_.reserve(columns_.size());
    for (ExportColumn& column : columns_) {
      ownScenes_.push_back(buildScene(column.map->root, drawn, column.map->layout.kind));
      if (const auto bad = findNonFinite(ownScenes_.back())) {
        return "the layout has a non-finite " + *bad + " value";
      }
      column.scene = &ownScenes_.back();
    }
    // scene_ is moved to the rebuilt first scene, which the PNG, SVG and JSON output draw.
    scene_ = columns_.front().scene;
  }

  const PixelMap picture(box_, options_.width, options_.height);
  // One Prepared entry per column. Its overlays point into the entry, and prepared_ is not resized
  // again, so the pointers stay valid.
  prepared_.resize(columns_.size());
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const ExportColumn& column = columns_[c];
    Prepared& p = prepared_[c];
    if (placing) {
      const std::vector<LabelExtents> extents =
          face ? measureLabels(*column.scene, *face) : std::vector<LabelExtents>{};
      // Importance is computed only when placing labels; writePage computes it for columns that
      // lack it.
      p.importance = labelImportance(*column.scene, column.map->data.destinations());
      p.placement = placeLabels(*column.scene, extents, p.importance, picture);
      p.overlays.placedLabels = &p.placement;
    }
    if (options_.symbols && image) {
      p.symbols = buildSymbols(*column.map);
      p.overlays.symbols = &p.symbols;
    }
    if (legend) {
      // Symbols are built before the legend because the legend takes the largest symbol flow; with
      // symbols off, it gets that from an empty set.
      p.legend = buildLegend(*column.scene, column.map->root->flow, drawn, picture, face.get(),
                             largestSymbolFlow(p.symbols));
      p.overlays.legend = &p.legend;
    }
  }
  // Only PNG is rendered here, and only from the first column; every other format is written in
  // write().
  if (options_.format != "png") return std::nullopt;
#ifdef FLOWMAP_HAVE_PNG
  std::string error;
  const auto pixels = renderOffscreen(*scene_, box_, options_.width, options_.height, error,
                                      nullptr, prepared_.front().overlays, basemap_);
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
  // A writer error that starts with "non-finite" is turned into a sentence about the layout; any
  // other error passes through unchanged.
  if (error && error->starts_with("non-finite")) return "the layout has a " + *error + " value";
  return error;
}

}  // namespace

std::optional<std::string> ExportRun::write(TextSink& sink) {
  const PlaneProjection* projection = map_.projection.get();
  if (options_.format == "png") {
    // png_ is filled by prepare(); without it, nothing meaningful is appended.
    sink.append(png_);
    return std::nullopt;
  }
  if (options_.format == "json") {
    return writeError(writeLayoutJson(sink, map_.data, map_.root, *scene_, projection,
                                      prepared_.front().overlays.placedLabels, &map_.layout,
                                      MergeFacts{map_.merge.get(), box_}));
  }
  if (options_.format == "geojson") {
    return writeError(
        writeGeoJson(sink, map_.data, *scene_, projection, map_.filePositions, map_.merge.get()));
  }
  if (options_.format == "html") return writePage(sink);
  // Any format not matched above falls through to SVG.
  writeSvg(sink, *scene_, box_, options_.width, options_.height, prepared_.front().overlays,
           basemap_);
  return std::nullopt;
}

namespace {

// What the page says of its map: how much flows between the source and how many places,
// and the largest of them.
std::string pageDescription(const std::vector<ExportColumn>& columns) {
  // The description uses the last column's map. The stable sort orders places by flow from largest
  // down, keeping places with equal flow in their original order.
  const LaidOutMap& map = *columns.back().map;
  const FlowNode* source = map.data.source();
  const std::vector<FlowNode*> destinations = map.data.destinations();
  std::vector<const FlowNode*> places(destinations.begin(), destinations.end());
  std::stable_sort(places.begin(), places.end(),
                   [](const FlowNode* a, const FlowNode* b) { return a->flow > b->flow; });
  std::string text = "Flows between " + source->name + " and " + std::to_string(places.size()) +
                     (places.size() == 1 ? " place" : " places") + ", " +
                     formatFlow(static_cast<double>(map.root->flow)) + " in all";
  if (columns.size() > 1) text += " in " + columns.back().name;
  // At most three places are named, so five places read "...; the largest: A, B, C" with their
  // flows.
  for (std::size_t i = 0; i < places.size() && i < 3; ++i) {
    text += i == 0 ? "; the largest: " : ", ";
    text += places[i]->name + " " + formatFlow(static_cast<double>(places[i]->flow));
  }
  text += '.';
  if (columns.size() > 1) {
    text += " One map for each of " + std::to_string(columns.size()) + " count columns, " +
            columns.front().name + " to " + columns.back().name + ", with the same widths.";
  }
  return text;
}

}  // namespace

std::optional<std::string> ExportRun::writePage(TextSink& sink) {
  HtmlPage page;
  const FlowNode* source = map_.data.source();
  // Without a --title, the page is titled after the source.
  page.title = options_.title.empty() ? "Flows of " + source->name : options_.title;
  page.description = pageDescription(columns_);
  page.box = box_;
  page.width = options_.width;
  page.height = options_.height;
  page.basemap = basemap_;
  page.placeLabels = options_.placeLabels;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const ExportColumn& column = columns_[c];
    HtmlColumn out;
    out.name = column.name;
    out.scene = column.scene;
    out.root = column.map->root;
    out.overlays = prepared_[c].overlays;
    out.merge = column.map->merge.get();
    out.importance = prepared_[c].importance;
    // Columns without placed labels get their importance here, so every column on the page has
    // one.
    if (out.importance.empty()) {
      out.importance = labelImportance(*column.scene, column.map->data.destinations());
    }
    // The download is as fine as the page: coordinates to its resolution.
    if (auto error =
            writeGeoJson(out.geojson, column.map->data, *column.scene, column.map->projection.get(),
                         column.map->filePositions, column.map->merge.get(),
                         htmlDecimals(box_, options_.width, options_.height))) {
      // Each GeoJSON download goes to its column's own buffer, so an error here returns before
      // writeHtml and nothing reaches the sink.
      return writeError(std::move(error));
    }
    page.columns.push_back(std::move(out));
  }
  writeHtml(sink, page);
  return std::nullopt;
}

}  // namespace flowmap
