// flowmap-export: lays out a .flm flow map and writes it as JSON, GeoJSON, SVG or PNG.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/geojson_writer.h"
#include "export/json_writer.h"
#include "export/png_writer.h"
#include "export/svg_writer.h"
#include "export/text_sink.h"
#include "scene/fit.h"
#include "scene/label_placement.h"
#include "scene/legend.h"
#include "scene/open_map.h"
#include "scene/overlays.h"
#include "scene/view_box.h"
#include "tools/export_geography.h"
#ifdef FLOWMAP_HAVE_PNG
#include "render/offscreen.h"
#endif

namespace {

constexpr std::string_view kProgram = "flowmap-export";

constexpr std::string_view kUsage =
    "Usage: flowmap-export [--format json|geojson|png|svg] [-o OUT] [OPTIONS] FILE.flm\n"
    "\n"
    "Lays out the flow map in FILE.flm and writes the result.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT  json, geojson, png or svg; by default taken from OUT's\n"
    "                   extension (.json, .geojson, .png, .svg), else json\n"
    "  -o, --output OUT write to OUT instead of standard output\n"
    "  --size WxH       picture size in pixels for png and svg (default 1280x960)\n"
    "  --boxes          draw the boxes of inner nodes (png and svg)\n"
    "  --min-width W    stroke width of the smallest flows, data units (default 0.02)\n"
    "  --max-width W    stroke width of the whole flow, data units (default 1.5)\n"
    "  --projection P   none (default), equal-earth, albers-us, web-mercator, or a\n"
    "                   PROJ string or EPSG code; x and y must then be longitude\n"
    "                   and latitude\n"
    "  --basemap MAP    draw world, world-110m, us-states or any vector file OGR\n"
    "                   reads under the map (png and svg)\n"
    "  --place-labels   place labels so none overlap, hiding those that find no\n"
    "                   room (png and svg); json then adds \"placement\" for --size\n"
    "  --legend         draw a width legend in the lower-left corner (png and svg)\n"
    "  --colour-by C    none (default: every stroke red) or flow: each stroke and\n"
    "                   its hairline coloured by its flow, light to dark on a log\n"
    "                   scale, and the legend with the ramp (png and svg)\n"
    "  --fit            zoom and centre so the whole map with its labels fits\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be read or has an error or the\n"
    "output cannot be made, 2 on a usage error.\n";

struct Options {
  std::string format;
  std::string output;
  std::string input;
  int width = 1280;
  int height = 960;
  flowmap::SceneOptions scene;
  ExportGeography geography;
  bool placeLabels = false;
  bool legend = false;
  bool fit = false;
};

int usageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try 'flowmap-export --help' for more information.\n";
  return 2;
}

std::optional<float> parseFloat(std::string_view text) {
  float value = 0.0f;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool parseSize(std::string_view text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  const auto number = [](std::string_view part, int& value) {
    const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    return result.ec == std::errc() && result.ptr == part.data() + part.size() && value > 0 &&
           value <= 16384;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

std::string formatFromExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return "json";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png" || extension == "svg" || extension == "geojson") return extension;
  return "json";
}

// Returns the exit status when the program should stop now.
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string> inlineValue;
    if (arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
      inlineValue = std::string(arg.substr(arg.find('=') + 1));
      arg = arg.substr(0, arg.find('='));
    }
    const auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    const bool takesValue = arg == "--format" || arg == "-o" || arg == "--output" ||
                            arg == "--size" || arg == "--min-width" || arg == "--max-width" ||
                            arg == "--projection" || arg == "--basemap" || arg == "--colour-by";
    if (inlineValue && !takesValue) {
      return usageError("option '" + std::string(arg) + "' takes no value");
    }
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "flowmap-export " FLOWMAP_VERSION "\n";
      return 0;
    } else if (arg == "--boxes") {
      options.scene.showBoundingBoxes = true;
    } else if (arg == "--place-labels") {
      options.placeLabels = true;
    } else if (arg == "--legend") {
      options.legend = true;
    } else if (arg == "--fit") {
      options.fit = true;
    } else if (takesValue) {
      const auto v = value();
      if (!v) return usageError("option '" + std::string(arg) + "' needs a value");
      if (arg == "--format") {
        options.format = *v;
      } else if (arg == "--size") {
        if (!parseSize(*v, options.width, options.height)) {
          return usageError("bad size '" + *v + "' (expected WxH, 1 to 16384 each)");
        }
      } else if (arg == "--min-width" || arg == "--max-width") {
        const auto w = parseFloat(*v);
        if (!w) return usageError("bad width '" + *v + "'");
        (arg == "--min-width" ? options.scene.minSplineWidth : options.scene.maxSplineWidth) = *w;
      } else if (arg == "--projection") {
        if (const auto error = checkProjection(*v)) return usageError(*error);
        options.geography.projection = *v;
      } else if (arg == "--colour-by") {
        if (*v != "flow" && *v != "none") {
          return usageError("bad colouring '" + *v + "' (expected flow or none)");
        }
        options.scene.colourByFlow = *v == "flow";
      } else if (arg == "--basemap") {
        if (v->empty()) return usageError("option '--basemap' needs a value");
        options.geography.basemap = *v;
      } else {
        options.output = *v;
      }
    } else if (arg == "--") {
      if (i + 1 < argc && options.input.empty() && i + 2 == argc) {
        options.input = argv[++i];
      } else {
        return usageError("expected exactly one input file");
      }
    } else if (arg.size() > 1 && arg.front() == '-') {
      return usageError("unknown option '" + std::string(arg) + "'");
    } else if (options.input.empty()) {
      options.input = std::string(arg);
    } else {
      return usageError("expected exactly one input file");
    }
  }
  if (options.input.empty()) return usageError("no input file");
  if (options.format.empty()) options.format = formatFromExtension(options.output);
  if (options.format != "json" && options.format != "geojson" && options.format != "png" &&
      options.format != "svg") {
    return usageError("unknown format '" + options.format + "'");
  }
  return std::nullopt;
}

int fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return 1;
}

// The view a freshly opened map gets: default zoom and scales, centred on its extents; or,
// with --fit, the view that fits the whole map with its labels.
flowmap::ViewBox exportViewBox(const Options& options, const flowmap::OpenedMap& opened,
                               const std::vector<flowmap::LabelExtents>& extents) {
  const flowmap::DataSet& dataSet = opened.map->data;
  flowmap::ViewState view;
  // A projected plane has true proportions already.
  if (opened.map->projection != nullptr) view.scaleY = 1.0f;
  view.viewWidth = options.width;
  view.viewHeight = options.height;
  if (!options.fit) return flowmap::centreOnExtents(view, dataSet.minCorner(), dataSet.maxCorner());
  view = flowmap::fitView(view, dataSet.minCorner(), dataSet.maxCorner(), opened.scene, extents);
  return flowmap::computeViewBox(view, true, dataSet.minCorner(), dataSet.maxCorner());
}

// The basemap in the map's plane; nothing when none was asked for.
std::optional<int> addBasemap(const Options& options, const flowmap::LaidOutMap& map,
                              std::optional<flowmap::BasemapLayer>& basemap) {
  if (options.geography.basemap.empty()) return std::nullopt;
  std::string error;
  basemap = readBasemap(options.geography, map, error);
  if (!basemap) return fail(error);
  return std::nullopt;
}

// What an export shows besides the scene, made for its size: the view box, labels as placed,
// the legend and the basemap. The overlays point into the placement and the legend.
struct Picture {
  flowmap::ViewBox box;
  std::vector<flowmap::PlacedLabel> placement;
  flowmap::Legend legend;
  flowmap::Overlays overlays;
  std::optional<flowmap::BasemapLayer> basemap;

  const flowmap::BasemapLayer* background() const { return basemap ? &*basemap : nullptr; }
};

std::optional<int> preparePicture(const Options& options, const flowmap::OpenedMap& opened,
                                  Picture& picture) {
  const flowmap::LaidOutMap& map = *opened.map;
  const flowmap::Scene& scene = opened.scene;
  const bool json = options.format == "json";
  const bool image = options.format == "png" || options.format == "svg";
  const bool placing = options.placeLabels && (json || image);
  const bool legend = options.legend && image;
  // Placement and the legend measure text with the face the labels are drawn in.
  std::unique_ptr<flowmap::FontFace> face;
  std::vector<flowmap::LabelExtents> extents;
  if (placing || legend || (options.fit && (json || image))) {
    face = flowmap::FontFace::openLabelFont();
    if (face) extents = flowmap::measureLabels(scene, *face);
    if (!face && (placing || legend)) {
      return fail("no label font found; --place-labels and --legend need one to measure text");
    }
  }
  picture.box = exportViewBox(options, opened, extents);
  const flowmap::PixelMap pixels(picture.box, options.width, options.height);
  if (placing) {
    picture.placement = flowmap::placeLabels(
        scene, extents, flowmap::labelImportance(scene, map.data.destinations()), pixels);
    picture.overlays.placedLabels = &picture.placement;
  }
  if (legend) {
    picture.legend = flowmap::buildLegend(scene, map.root->flow, options.scene, pixels, face.get());
    picture.overlays.legend = &picture.legend;
  }
  if (image) return addBasemap(options, map, picture.basemap);
  return std::nullopt;
}

// Text formats, written as they are made. Returns the writer's error.
std::optional<std::string> writeText(const Options& options, const flowmap::LaidOutMap& map,
                                     const flowmap::Scene& scene, const Picture& picture,
                                     flowmap::TextSink& out) {
  const flowmap::PlaneProjection* projection = map.projection.get();
  if (options.format == "json") {
    return flowmap::writeLayoutJson(out, map.data, map.root, scene, projection,
                                    picture.overlays.placedLabels);
  }
  if (options.format == "geojson") return flowmap::writeGeoJson(out, map.data, scene, projection);
  flowmap::writeSvg(out, scene, picture.box, options.width, options.height, picture.overlays,
                    picture.background());
  return std::nullopt;
}

// Writes the export straight to the output through one buffer; returns the exit status when
// it fails. A file is only made once there is something to put in it.
std::optional<int> write(const Options& options, const flowmap::OpenedMap& opened) {
  const flowmap::LaidOutMap& map = *opened.map;
  const flowmap::Scene& scene = opened.scene;
  Picture picture;
  if (const auto status = preparePicture(options, opened, picture)) return *status;
  std::string png;
  if (options.format == "png") {
#ifdef FLOWMAP_HAVE_PNG
    std::string error;
    const auto image =
        flowmap::renderOffscreen(scene, picture.box, options.width, options.height, error, nullptr,
                                 picture.overlays, picture.background());
    if (!image) return fail("cannot render the picture: " + error);
    if (!flowmap::encodePng(*image, png)) return fail("cannot encode the PNG");
#else
    return fail("this build has no PNG export");
#endif
  }

  const bool toFile = !options.output.empty();
  std::FILE* file = toFile ? std::fopen(options.output.c_str(), "wb") : stdout;
  if (file == nullptr) return fail(options.output + ": cannot write file: " + std::strerror(errno));
  flowmap::TextSink sink(file);
  std::optional<std::string> error;
  if (options.format == "png") {
    sink.text().swap(png);
  } else {
    error = writeText(options, map, scene, picture, sink);
  }
  bool written = sink.finish();
  int writeErrno = errno;
  if (toFile && std::fclose(file) != 0 && written) {
    written = false;
    writeErrno = errno;
  }
  if (error) {
    // A refused export leaves no file; on standard output the part before the error is gone.
    if (toFile) std::remove(options.output.c_str());
    return fail(options.input + ": the layout has a " + *error + " value; " +
                (toFile ? "nothing written" : "the output is incomplete"));
  }
  if (!written) {
    return fail(toFile ? options.output + ": cannot write file: " + std::strerror(writeErrno)
                       : "cannot write to standard output");
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parseArguments(argc, argv, options)) return *status;
  if (const auto status = handOverGeography(argv, options.geography)) return *status;

  // Boxes are a display aid: JSON and GeoJSON carry strokes and places only.
  flowmap::SceneOptions sceneOptions = options.scene;
  if (options.format == "json" || options.format == "geojson") {
    sceneOptions.showBoundingBoxes = false;
  }
  const flowmap::OpenedMap opened = flowmap::openMap(
      options.input, flowmap::OpenOptions{sceneOptions, projectionFactory(options.geography)});
  if (opened.error) {
    return fail(opened.error->toString() + (opened.undrawable ? "; nothing written" : ""));
  }
  return write(options, opened).value_or(0);
}
