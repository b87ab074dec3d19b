#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/layout_choice.h"
#include "scene/scene_builder.h"
#include "scene/view_box.h"

namespace flowmap {

// The largest picture side an export takes, so a typo in a size cannot ask for gigabytes.
inline constexpr int maxPictureSide = 16384;

// The view centre, in the map's plane (after any projection), and the view's zoom: the view
// box's shorter side spans zoom times the larger side of the map's extents (times that axis's
// scale), as computeViewBox makes it. Zoom 1 shows the extents; smaller values magnify.
struct ViewCentre {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
  bool operator==(const ViewCentre&) const = default;
};

// The view's horizontal and vertical stretch factors, as the view holds them.
struct ViewScale {
  float x = 1.0f;
  float y = 1.0f;
  bool operator==(const ViewScale&) const = default;
};

// Geography asked of an export: a projection by name and a basemap by name or path.
struct ExportGeography {
  std::string projection = "none";
  std::string basemap;

  bool asked() const { return projection != "none" || !basemap.empty(); }
  bool operator==(const ExportGeography&) const = default;
};

// Everything that decides what flowmap-export writes. Its command line parses into this, the
// viewer fills it in from what it shows, and the command the viewer shows is written from it,
// so a picture and its command cannot drift apart. A new option is one field here and one row
// in the table of options (export_options.cpp).
struct ExportOptions {
  std::string format;  // json, geojson, png, svg or html; after parsing never empty
  std::string output;  // empty: standard output
  std::string input;   // the .flm file; "-" for standard input
  int width = 1280;    // picture size in pixels
  int height = 960;
  SceneOptions scene;  // stroke widths, width reference, boxes
  std::optional<float> minFlow;
  LayoutChoice layout;
  ExportGeography geography;
  std::optional<ViewCentre> view;  // none: the map's centre at zoom 1
  std::optional<ViewScale> scale;  // none: defaultScale
  bool placeLabels = false;
  bool legend = false;
  bool fit = false;
  // Places closer than about this many pixels in the picture drawn as one group.
  std::optional<float> mergeRadius;
  // A circle at every drawn destination, its area in proportion to the flow.
  bool symbols = false;
  std::string title;  // the web page's title; empty: one made from the map's source

  // A picture of the map, which boxes, the basemap, placement and the legend are drawn on:
  // PNG, SVG or the web page.
  bool isPicture() const { return format == "png" || format == "svg" || format == "html"; }
  bool operator==(const ExportOptions&) const = default;
};

// The scales a freshly opened map gets: 1 and 1.45 for longitude and latitude drawn as they
// are, 1 and 1 in a projected plane, which has true proportions already.
ViewScale defaultScale(bool projected);

// json, geojson, png, svg or html (.html or .htm) from the extension of path; json when it
// has none of those.
std::string formatFromExtension(const std::string& path);

// What a command line asks for besides running.
struct ArgumentsResult {
  bool help = false;
  bool version = false;
  std::optional<std::string> error;  // a usage error
};

// Reads flowmap-export's arguments (without the program's name) into options. The format,
// when not given, comes from the output's extension. Projections are only checked by name
// when geography is at hand, so the caller checks them.
ArgumentsResult parseExportArguments(const std::vector<std::string>& arguments,
                                     ExportOptions& options);

// The arguments that make flowmap-export do what options say, the input last; options at
// their defaults are left out. Numbers are written so that they read back to the same floats.
std::vector<std::string> exportArguments(const ExportOptions& options);

// An option of flowmap-export as a caller that writes its arguments sees it: "--size", its
// short form (or empty), whether a value follows, and how the help writes that value ("WxH").
struct ExportOptionName {
  std::string_view name;
  std::string_view shortName;
  bool takesValue = false;
  std::string_view valueName;
};
// Every option that parseExportArguments reads, in the order exportArguments writes them.
std::vector<ExportOptionName> exportOptionNames();

// The words as one line for a POSIX shell, each quoted where it needs to be.
std::string shellCommand(const std::vector<std::string>& words);

// "flowmap-export ARGUMENTS…" for a shell.
std::string exportCommand(const ExportOptions& options);

}  // namespace flowmap
