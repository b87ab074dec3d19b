#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/column_stream.h"
#include "output/export_options.h"
#include "scene/basemap_layer.h"
#include "scene/open_map.h"
#include "scene/scene_builder.h"
#include "scene/view_box.h"

// What the window shows, as plain values gathered from the view, the View menu and the map's
// source: the one description that an export from the window and the command it shows are
// both made from. A new view option is one field here and one line in exportOptionsFor.
struct ShownView {
  flowmap::ViewState view;  // zoom, scales, centre
  int pixelWidth = 0;       // the view's framebuffer, the size a picture gets by default
  int pixelHeight = 0;
  flowmap::SceneOptions scene;   // widths, width reference, boxes
  flowmap::LayoutChoice layout;  // the layout the map on screen was made with
  bool placeLabels = false;
  bool legend = false;
  std::optional<float> mergeRadius;  // pixels, while nearby places merge
  bool symbols = false;
  std::string projection = "none";  // by the name flowmap-export takes
  std::string basemap;              // a bundled basemap's name or a file's path; empty for none
  std::string mapFile;              // the map's .flm file; empty when it was made in memory
  // For a map made from tables, the flowmap-import arguments that make it on standard output;
  // empty otherwise, or when no command line makes the same tables.
  std::vector<std::string> importArguments;
};

// The exporter's options that write what is shown as format (png, svg, json or geojson) to
// output. Pictures get the view's pixel size unless width and height are given (above 0); at
// another size the same centre, zoom and scales are shown (the shorter side keeps its span).
// Options that do not change that format are left out, so the command stays short. A map made
// in memory is read from standard input ("-").
flowmap::ExportOptions exportOptionsFor(const ShownView& shown, const std::string& format,
                                        const std::string& output, int width = 0, int height = 0);

// The command line that makes the file options describe: "flowmap-export …", or for a map
// made from tables "flowmap-import … -o - | flowmap-export … -".
std::string shownCommand(const ShownView& shown, const flowmap::ExportOptions& options);

// Writes the export that options describe of a map on screen: the scene is built anew from
// the options, so the file is the one flowmap-export makes from the same options. The file is
// replaced only once the whole export is made; nothing is left behind when it fails. Returns
// why it failed, or nothing.
std::optional<std::string> writeExportFile(const flowmap::ExportOptions& options,
                                           const flowmap::LaidOutMap& map,
                                           const flowmap::BasemapLayer* basemap);

// Writes the web page options describe of an imported map with several count columns: each
// column's map (its .flm text, named by the column) is laid out as options and projection say,
// all with the same widths (options' width reference, or else the largest column's total), as
// flowmap-export lays out flowmap-import's stream of the same columns. Returns why it failed.
std::optional<std::string> writeColumnsPage(const flowmap::ExportOptions& options,
                                            const std::vector<flowmap::ColumnMap>& columns,
                                            flowmap::ProjectionFactory projection,
                                            const flowmap::BasemapLayer* basemap);
