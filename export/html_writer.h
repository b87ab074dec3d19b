#pragma once

#include <string>
#include <vector>

#include "export/text_sink.h"
#include "scene/basemap_layer.h"
#include "scene/overlays.h"
#include "scene/pick.h"
#include "scene/place_merge.h"
#include "scene/scene.h"
#include "scene/view_box.h"
#include "tree/flow_node.h"

namespace flowmap {

// One map of a page: a count column's laid-out scene with the overlays made for the page's
// first view, the map's source (for the tooltips' shares and counts) and its GeoJSON.
struct HtmlColumn {
  std::string name;  // the count column's name; empty for a map of its own
  const Scene* scene = nullptr;
  const FlowNode* root = nullptr;
  Overlays overlays;
  // The importance order placement used, so the page places labels again in the same order.
  std::vector<std::uint32_t> importance;
  std::string geojson;
  // Set when the destinations are groups of nearby places: their tooltips list the members.
  const PlaceMerge* merge = nullptr;
};

// What a page shows: its text, the first view (the box seen through width x height pixels,
// as the picture exports show it), the basemap under everything, and one map per column.
struct HtmlPage {
  std::string title;
  std::string description;
  ViewBox box;
  int width = 1280;
  int height = 960;
  const BasemapLayer* basemap = nullptr;
  bool placeLabels = false;
  std::vector<HtmlColumn> columns;
};

// How far the page lets a reader zoom in from its first view; the basemap and every
// coordinate are written only as finely as that zoom can show.
inline constexpr double htmlMaxZoom = 16.0;

// How many decimals the page writes coordinates of its plane with: a tenth of a pixel at its
// largest zoom, for the first view of box through width x height pixels.
int htmlDecimals(const ViewBox& box, int width, int height);

// Writes one self-contained HTML page that draws the columns on a canvas with the page's
// own script: wheel zoom and drag pan, labels at a fixed size on screen placed again after a
// zoom, hairlines one pixel wide, tooltips with the facts the window's tooltip gives, a fit
// button, the GeoJSON as a download, a slider through the columns, and the flows as a table.
// It loads nothing from anywhere. The map's data and the GeoJSON are deflated and written in
// base64, which the page inflates as it opens.
void writeHtml(TextSink& sink, const HtmlPage& page);

// The basemap's ring or line with the points dropped that move it by less than tolerance
// (Douglas-Peucker, an explicit stack), its ends kept.
std::vector<Vec2> simplifyLine(const std::vector<Vec2>& points, double tolerance);

}  // namespace flowmap
