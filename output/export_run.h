#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/text_sink.h"
#include "output/export_options.h"
#include "scene/basemap_layer.h"
#include "scene/font_face.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/open_map.h"
#include "scene/overlays.h"
#include "scene/view_box.h"

namespace flowmap {

// The scene options of an export: boxes are a display aid, so JSON and GeoJSON leave them out.
SceneOptions exportSceneOptions(const ExportOptions& options);

// How to open the map of an export, with the projection that --projection stands for.
OpenOptions exportOpenOptions(const ExportOptions& options, ProjectionFactory projection);

// A merged export fitted to its map: --fit sets the zoom from the map drawn, and the zoom sets
// which places merge; the places are merged again at the fitted zoom until the two agree (a
// few rounds at most). opened is the map as openMap gave it; nothing changes without
// --merge-radius and --fit.
void fitMergedMap(const ExportOptions& options, const OpenOptions& open, OpenedMap& opened);

// The view state an export shows the map in: its size, the scales given (or the default ones
// for the map's plane), and the centre and zoom given; without them, centred on the extents at
// zoom 1 (a map of one point at the span of basemap, see viewExtents). --fit is not in it: it
// needs the scene (see ExportRun).
ViewState exportViewState(const ExportOptions& options, const LaidOutMap& map,
                          const BasemapLayer* basemap = nullptr);

// One map of an export: for a web page of several count columns, one per column, by the
// column's name. The map and its scene must outlive the run.
struct ExportColumn {
  std::string name;
  const LaidOutMap* map = nullptr;
  const Scene* scene = nullptr;
};

// One export of a laid-out map, in two steps so that a file is only created once there is
// something to put in it: prepare() makes the view box and the overlays (and renders a PNG),
// write() sends the export to a sink. flowmap-export and the viewer's export dialogs both make
// their files through it, so the same options give the same bytes. The map, the scene (built
// with exportSceneOptions) and the basemap must outlive the run. With widths in pixels the run
// builds the scene again for the picture's view, which --fit may change.
class ExportRun {
 public:
  ExportRun(const ExportOptions& options, const LaidOutMap& map, const Scene& scene,
            const BasemapLayer* basemap);
  // A web page of several columns, laid out alike and seen in one view (the extents of them
  // all); placement, the legend and --fit are made for each column in that view.
  ExportRun(const ExportOptions& options, std::vector<ExportColumn> columns,
            const BasemapLayer* basemap);
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;
  ~ExportRun();

  // Why the export cannot be made (no font to measure placed labels or the legend; no
  // picture from OpenGL), or nothing.
  std::optional<std::string> prepare();
  // Writes the export after prepare(). Returns why the format cannot hold the map ("the layout
  // has a non-finite stroke width value", or a GeoJSON stroke beyond where the projection has
  // longitude and latitude); what was written before it is then incomplete, and the caller
  // throws it away.
  std::optional<std::string> write(TextSink& sink);

  const ViewBox& viewBox() const { return box_; }
  // The scene the export draws: the one given, or with widths in pixels the run's own.
  const Scene& scene() const { return *scene_; }

 private:
  // What prepare() makes for each column.
  struct Prepared {
    std::vector<PlacedLabel> placement;
    std::vector<std::uint32_t> importance;
    Legend legend;
    std::vector<PlaceSymbol> symbols;
    Overlays overlays;
  };

  std::optional<std::string> writePage(TextSink& sink);

  const ExportOptions& options_;
  std::vector<ExportColumn> columns_;
  const LaidOutMap& map_;         // the first column's
  const Scene* scene_;            // the first column's
  std::vector<Scene> ownScenes_;  // with widths in pixels: the scenes for the picture's own view
  const BasemapLayer* basemap_;
  ViewBox box_;
  std::vector<Prepared> prepared_;
  std::string png_;
};

}  // namespace flowmap
