// flowmap-export: lays out a .flm flow map and writes it as JSON, GeoJSON, SVG or PNG.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/text_sink.h"
#include "output/export_options.h"
#include "output/export_run.h"
#include "scene/flow_text.h"
#include "scene/open_map.h"
#include "tools/export_geography.h"

namespace {

constexpr std::string_view kProgram = "flowmap-export";

constexpr std::string_view kUsage =
    "Usage: flowmap-export [--format json|geojson|png|svg] [-o OUT] [OPTIONS] FILE.flm\n"
    "\n"
    "Lays out the flow map in FILE.flm (- for standard input) and writes the result.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT  json, geojson, png or svg; by default taken from OUT's\n"
    "                   extension (.json, .geojson, .png, .svg), else json\n"
    "  -o, --output OUT write to OUT instead of standard output\n"
    "  --size WxH       picture size in pixels for png and svg (default 1280x960)\n"
    "  --view CX,CY,ZOOM  centre the picture on CX,CY (the map's plane) at the\n"
    "                   viewer's zoom: the picture's shorter side spans ZOOM times\n"
    "                   the larger side of the map's extents, times its scale\n"
    "                   (default: the extents' centre, zoom 1)\n"
    "  --scale SX,SY    horizontal and vertical stretch of the view (default 1,1.45;\n"
    "                   1,1 with a projection)\n"
    "  --boxes          draw the boxes of inner nodes (png and svg)\n"
    "  --width-unit U   map (default): widths in data units; px: widths in pixels\n"
    "                   of the picture, the same at any zoom and for a map of any size\n"
    "  --min-width W    stroke width of the smallest flows (default 0.02, or 0.2 px)\n"
    "  --max-width W    stroke width of the whole flow (default 1.5, or 15 px)\n"
    "  --width-reference FLOW  the flow drawn at the maximum width, in place of the\n"
    "                   map's total; the legend follows it\n"
    "  --min-flow FLOW  leave out the destinations whose flow is below FLOW\n"
    "  --layout L       clustered (default) or spiral: a tree of spiral strokes\n"
    "                   that do not cross and keep clear of places they do not reach\n"
    "  --spiral-angle A how far a spiral stroke may turn from the direction of the\n"
    "                   source, 10 to 40 degrees (default 25; with --layout spiral)\n"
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
    "  --halo           draw every label over a white halo (png and svg)\n"
    "  --fit            zoom and centre so the whole map with its labels fits\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be read or has an error or the\n"
    "output cannot be made, 2 on a usage error.\n";

// Standard input, as messages name it.
constexpr const char* kStandardInput = "<stdin>";

int usageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try 'flowmap-export --help' for more information.\n";
  return 2;
}

int fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return 1;
}

// Returns the exit status when the program should stop now.
std::optional<int> parseArguments(int argc, char** argv, flowmap::ExportOptions& options) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const flowmap::ArgumentsResult result = flowmap::parseExportArguments(arguments, options);
  if (result.help) {
    std::cout << kUsage;
    return 0;
  }
  if (result.version) {
    std::cout << "flowmap-export " FLOWMAP_VERSION "\n";
    return 0;
  }
  if (result.error) return usageError(*result.error);
  if (const auto error = checkProjection(options.geography.projection)) return usageError(*error);
  return std::nullopt;
}

flowmap::OpenedMap openInput(const flowmap::ExportOptions& options) {
  const flowmap::OpenOptions open =
      flowmap::exportOpenOptions(options, projectionFactory(options.geography));
  if (options.input == "-") return flowmap::openMapFromStream(stdin, kStandardInput, open);
  return flowmap::openMap(options.input, open);
}

// The name of the input in messages.
std::string inputName(const flowmap::ExportOptions& options) {
  return options.input == "-" ? kStandardInput : options.input;
}

void reportLeftOut(const flowmap::ExportOptions& options, const flowmap::OpenedMap& opened) {
  if (!options.minFlow) return;
  const flowmap::LeftOut& left = opened.leftOut;
  const std::string below =
      "a flow below " + flowmap::formatFlow(static_cast<double>(*options.minFlow));
  std::cerr << kProgram << ": " << inputName(options) << ": ";
  if (left.destinations == 0) {
    std::cerr << "no destination has " << below << "\n";
    return;
  }
  std::cerr << "left out " << left.destinations
            << (left.destinations == 1 ? " destination" : " destinations") << " with " << below
            << ", carrying " << flowmap::formatFlow(left.flow) << " ("
            << flowmap::formatShare(left.flow, left.totalFlow) << " of the total)\n";
}

// Where an export goes. A file is written beside its target under a temporary name and
// renamed over it once whole, so a failed export leaves no partial file, and a file of that
// name from before stays as it was. Standard output, devices and pipes are written as they are.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!temporary_.empty()) std::remove(temporary_.c_str());
  }

  // Nothing, or why the file cannot be made.
  std::optional<std::string> open() {
    if (path_.empty()) {
      file_ = stdout;
      return std::nullopt;
    }
    struct stat existing {};
    const bool exists = ::lstat(path_.c_str(), &existing) == 0;
    if (!exists || S_ISREG(existing.st_mode)) {
      std::string name = path_ + ".XXXXXX";
      const int fd = ::mkstemp(name.data());
      if (fd >= 0) {
        temporary_ = name;
        // The permissions a file made by fopen would have, or those of the file replaced.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, exists ? existing.st_mode & 07777 : 0666 & ~mask);
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) ::close(fd);
      }
    }
    // A device, a pipe, a link, or a folder that takes no new file: written in place.
    if (file_ == nullptr && temporary_.empty()) file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) return path_ + ": cannot write file: " + std::strerror(errno);
    return std::nullopt;
  }
  std::FILE* file() const { return file_; }

  // Closes the file and puts it in place; nothing, or why that failed.
  std::optional<std::string> commit() {
    if (file_ == stdout) return std::nullopt;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) return path_ + ": cannot write file: " + std::strerror(errno);
    if (!temporary_.empty()) {
      if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return path_ + ": cannot write file: " + std::strerror(errno);
      }
      temporary_.clear();
    }
    return std::nullopt;
  }

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};

// Writes the export straight to the output through one buffer; returns the exit status when
// it fails.
std::optional<int> write(const flowmap::ExportOptions& options, const flowmap::OpenedMap& opened) {
  const flowmap::LaidOutMap& map = *opened.map;
  std::optional<flowmap::BasemapLayer> basemap;
  if (options.isPicture() && !options.geography.basemap.empty()) {
    std::string error;
    basemap = readBasemap(options.geography, map, error);
    if (!basemap) return fail(error);
  }
  flowmap::ExportRun run(options, map, opened.scene, basemap ? &*basemap : nullptr);
  if (const auto error = run.prepare()) return fail(*error);

  const bool toFile = !options.output.empty();
  Output output(options.output);
  if (const auto problem = output.open()) return fail(*problem);
  flowmap::TextSink sink(output.file());
  const std::optional<std::string> error = run.write(sink);
  const bool written = sink.finish();
  const int writeErrno = errno;
  if (error) {
    // GeoJSON checks everything before it writes; the other writers cannot fail on a map that
    // opened, short of a value no format holds.
    return fail(
        inputName(options) + ": " + *error + "; " +
        (toFile || options.format == "geojson" ? "nothing written" : "the output is incomplete"));
  }
  if (!written) {
    return fail(toFile ? options.output + ": cannot write file: " + std::strerror(writeErrno)
                       : "cannot write to standard output");
  }
  if (const auto problem = output.commit()) return fail(*problem);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  flowmap::ExportOptions options;
  if (const auto status = parseArguments(argc, argv, options)) return *status;
  // Before anything is read: flowmap-export-geo takes over standard input as it is.
  if (const auto status = handOverGeography(argv, options.geography)) return *status;

  const flowmap::OpenedMap opened = openInput(options);
  if (opened.error) {
    return fail(opened.error->toString() + (opened.undrawable ? "; nothing written" : ""));
  }
  reportLeftOut(options, opened);
  return write(options, opened).value_or(0);
}
