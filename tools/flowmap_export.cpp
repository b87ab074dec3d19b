// flowmap-export: lays out a .flm flow map and writes it as JSON, GeoJSON, SVG or PNG.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "export/geojson_writer.h"
#include "export/json_writer.h"
#include "export/png_writer.h"
#include "export/svg_writer.h"
#include "export/text_sink.h"
#include "scene/open_map.h"
#include "scene/view_box.h"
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
                            arg == "--size" || arg == "--min-width" || arg == "--max-width";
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

// The view a freshly opened map gets: default zoom and scales, centred on its extents.
flowmap::ViewBox exportViewBox(const flowmap::DataSet& dataSet, int width, int height) {
  flowmap::ViewState view;
  view.viewWidth = width;
  view.viewHeight = height;
  return flowmap::centreOnExtents(view, dataSet.minCorner(), dataSet.maxCorner());
}

// Text formats, written as they are made. Returns the writer's error.
std::optional<std::string> writeText(const Options& options, const flowmap::LaidOutMap& map,
                                     const flowmap::Scene& scene, flowmap::TextSink& out) {
  if (options.format == "json") return flowmap::writeLayoutJson(out, map.data, map.root, scene);
  if (options.format == "geojson") return flowmap::writeGeoJson(out, map.data, scene);
  flowmap::writeSvg(out, scene, exportViewBox(map.data, options.width, options.height),
                    options.width, options.height);
  return std::nullopt;
}

// Writes the export straight to the output through one buffer; returns the exit status when
// it fails. A file is only made once there is something to put in it.
std::optional<int> write(const Options& options, const flowmap::LaidOutMap& map,
                         const flowmap::Scene& scene) {
  std::string png;
  if (options.format == "png") {
#ifdef FLOWMAP_HAVE_PNG
    const flowmap::ViewBox box = exportViewBox(map.data, options.width, options.height);
    std::string error;
    const auto image = flowmap::renderOffscreen(scene, box, options.width, options.height, error);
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
    error = writeText(options, map, scene, sink);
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

  // Boxes are a display aid: JSON and GeoJSON carry strokes and places only.
  flowmap::SceneOptions sceneOptions = options.scene;
  if (options.format == "json" || options.format == "geojson") {
    sceneOptions.showBoundingBoxes = false;
  }
  const flowmap::OpenedMap opened = flowmap::openMap(options.input, sceneOptions);
  if (opened.error) {
    return fail(opened.error->toString() + (opened.undrawable ? "; nothing written" : ""));
  }

  return write(options, *opened.map, opened.scene).value_or(0);
}
