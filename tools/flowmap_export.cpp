// flowmap-export: lays out a .flm flow map and writes it as JSON, GeoJSON, SVG, PNG or a web
// page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/text_sink.h"
#include "output/export_input.h"
#include "output/export_options.h"
#include "output/export_run.h"
#include "scene/flow_text.h"
#include "scene/open_map.h"
#include "tools/export_geography.h"
#include "tools/output_file.h"

namespace {

constexpr std::string_view kProgram = "flowmap-export";

constexpr std::string_view kUsage =
    "Usage: flowmap-export [--format json|geojson|png|svg|html] [-o OUT] [OPTIONS] FILE.flm\n"
    "\n"
    "Lays out the flow map in FILE.flm (- for standard input) and writes the result.\n"
    "A stream of several count columns from flowmap-import (--column count=FIRST:LAST)\n"
    "makes a web page with a map for each column, all with the same widths.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT  json, geojson, png, svg or html (a web page that pans, zooms\n"
    "                   and explains the map, in one file); by default taken from\n"
    "                   OUT's extension (.json, .geojson, .png, .svg, .html), else json\n"
    "  -o, --output OUT write to OUT instead of standard output\n"
    "  --size WxH       picture size in pixels for png, svg and html (default\n"
    "                   1280x960; the page's first view)\n"
    "  --view CX,CY,ZOOM  centre the picture on CX,CY (the map's plane) at the\n"
    "                   viewer's zoom: the picture's shorter side spans ZOOM times\n"
    "                   the larger side of the map's extents, times its scale\n"
    "                   (default: the extents' centre, zoom 1)\n"
    "  --scale SX,SY    horizontal and vertical stretch of the view (default 1,1.45;\n"
    "                   1,1 with a projection)\n"
    "  --boxes          draw the boxes of inner nodes (png, svg and html)\n"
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
    "                   reads under the map (png, svg and html)\n"
    "  --place-labels   place labels so none overlap, hiding those that find no\n"
    "                   room (png, svg and html); json then adds \"placement\" for --size\n"
    "  --legend         draw a width legend in the lower-left corner (png, svg and html)\n"
    "  --colour-by C    none (default: every stroke red) or flow: each stroke and\n"
    "                   its hairline coloured by its flow, light to dark on a log\n"
    "                   scale, and the legend with the ramp (png, svg and html)\n"
    "  --halo           draw every label over a white halo (png, svg and html)\n"
    "  --fit            zoom and centre so the whole map with its labels fits\n"
    "  --merge-radius PX  draw destinations closer than about PX pixels in the\n"
    "                   picture as one group, at their flow-weighted centre, named\n"
    "                   after the largest with \"+ N\" for the others\n"
    "  --symbols        a circle at every destination, its area in proportion to its\n"
    "                   flow, a group's with a second ring (png, svg and html)\n"
    "  --title TEXT     the web page's title (default: the map's source)\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be read or has an error or the\n"
    "output cannot be made, 2 on a usage error.\n";

// Standard input, as messages name it.
constexpr const char* kStandardInput = "<stdin>";

// Prints the message with a pointer to --help and returns 2, the usage-error status that kUsage
// documents.
int usageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try 'flowmap-export --help' for more information.\n";
  return 2;
}

// Prints the message and returns 1, the status for input, data and output errors.
int fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return 1;
}

// Returns the exit status when the program should stop now.
std::optional<int> parseArguments(int argc, char** argv, flowmap::ExportOptions& options) {
  // Leaves out argv[0], so the options parser sees only the user's arguments.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const flowmap::ArgumentsResult result = flowmap::parseExportArguments(arguments, options);
  // Help and version are checked before result.error, so they exit with 0 even when an error is
  // also set.
  if (result.help) {
    std::cout << kUsage;
    return 0;
  }
  if (result.version) {
    std::cout << "flowmap-export " FLOWMAP_VERSION "\n";
    return 0;
  }
  if (result.error) return usageError(*result.error);
  // A projection name that is refused counts as a usage error and exits with 2, not 1.
  if (const auto error = checkProjection(options.geography.projection)) return usageError(*error);
  return std::nullopt;
}

// The input as one map, or as a map for each count column.
struct Input {
  // Meaningful only when status is empty.
  flowmap::ExportInput opened;
  std::optional<int> status;  // the exit status when the input cannot be used
};

// Declared here so that openInput can name the input in messages.
std::string inputName(const flowmap::ExportOptions& options);

Input openInput(const flowmap::ExportOptions& options) {
  Input input;
  std::string text;
  // "-" reads standard input under the name "<stdin>". A read error on either path sets status 1
  // before any parsing.
  const auto error = options.input == "-" ? flowmap::readMapText(stdin, kStandardInput, text)
                                          : flowmap::readMapFile(options.input, text);
  if (error) {
    input.status = fail(error->toString());
    return input;
  }
  // The factory built from the geography options goes in with the open options.
  input.opened = flowmap::openExportInput(
      text, inputName(options), options,
      flowmap::exportOpenOptions(options, projectionFactory(options.geography)));
  if (input.opened.error) input.status = fail(input.opened.error->toString());
  // Checked after the error, so a refusal overrides it and the exit status becomes 2 rather than
  // 1.
  if (input.opened.refused) input.status = usageError(*input.opened.refused);
  return input;
}

// The name of the input in messages.
std::string inputName(const flowmap::ExportOptions& options) {
  return options.input == "-" ? kStandardInput : options.input;
}

// Reports on standard error what --min-flow removed. It does nothing when no --min-flow was given.
void reportLeftOut(const flowmap::ExportOptions& options, const flowmap::OpenedMap& opened) {
  if (!options.minFlow) return;
  const flowmap::LeftOut& left = opened.leftOut;
  const std::string below =
      "a flow below " + flowmap::formatFlow(static_cast<double>(*options.minFlow));
  std::cerr << kProgram << ": " << inputName(options) << ": ";
  // A threshold that removed nothing still prints a line, so that it can be seen to have matched
  // no destination.
  if (left.destinations == 0) {
    std::cerr << "no destination has " << below << "\n";
    return;
  }
  // Uses the singular for exactly one destination. The share is left.flow taken against
  // left.totalFlow.
  std::cerr << "left out " << left.destinations
            << (left.destinations == 1 ? " destination" : " destinations") << " with " << below
            << ", carrying " << flowmap::formatFlow(left.flow) << " ("
            << flowmap::formatShare(left.flow, left.totalFlow) << " of the total)\n";
}

// Writes the export straight to the output through one buffer; returns the exit status when
// it fails.
std::optional<int> write(const flowmap::ExportOptions& options, const Input& input) {
  // The basemap is read against the first map, so maps must not be empty here.
  const flowmap::LaidOutMap& map = *input.opened.maps.front().map;
  std::optional<flowmap::BasemapLayer> basemap;
  // Basemaps are read only for picture formats; with json or geojson, --basemap has no effect
  // here.
  if (options.isPicture() && !options.geography.basemap.empty()) {
    std::string error;
    basemap = readBasemap(options.geography, map, error);
    if (!basemap) return fail(error);
  }
  // basemap is passed as a pointer, or as null when there is none. It is declared before run, so
  // it outlives it.
  flowmap::ExportRun run(options, input.opened.columns(), basemap ? &*basemap : nullptr);
  // prepare runs before the output is opened, so a failure here neither creates nor replaces any
  // file.
  if (const auto error = run.prepare()) return fail(*error);

  // "-o -" is standard output, as for flowmap-import, so the two read alike in a pipe.
  const std::string path = options.output == "-" ? std::string() : options.output;
  // Both a missing -o and "-o -" mean standard output, so toFile is false for both.
  const bool toFile = !path.empty();
  OutputFile output(path);
  if (const auto problem = output.open()) return fail(*problem);
  flowmap::TextSink sink(output.file());
  const std::optional<std::string> error = run.write(sink);
  // finish pushes out what the sink buffered. errno is saved at once, because building the
  // messages below may change it.
  const bool written = sink.finish();
  const int writeErrno = errno;
  // A writer error takes precedence over a failed flush. For a file, skipping commit lets
  // OutputFile's destructor remove the temporary file; on standard output, only geojson is known
  // to have written nothing.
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
  // The temporary file is renamed over OUT only after the whole export has been written.
  if (const auto problem = output.commit()) return fail(*problem);
  return std::nullopt;
}

}  // namespace

// Runs in order: parse the arguments, hand over to the geography helper, read and open the input,
// check every map, report --min-flow, then write.
int main(int argc, char** argv) {
  flowmap::ExportOptions options;
  if (const auto status = parseArguments(argc, argv, options)) return *status;
  // Before anything is read: flowmap-export-geo takes over standard input as it is.
  if (const auto status = handOverGeography(argv, options.geography)) return *status;

  const Input input = openInput(options);
  if (input.status) return *input.status;
  const flowmap::ExportInput& opened = input.opened;
  // Stops at the first map that has an error, naming its count column when the input held several.
  // No output is made in that case.
  for (std::size_t i = 0; i < opened.maps.size(); ++i) {
    const flowmap::OpenedMap& map = opened.maps[i];
    if (map.error) {
      const std::string column = opened.columnNames.empty()
                                     ? std::string()
                                     : " (count column " + opened.columnNames[i] + ")";
      // undrawable adds "; nothing written" to the message.
      return fail(map.error->toString() + column + (map.undrawable ? "; nothing written" : ""));
    }
  }
  // The left-out report is made only for a single map, not for a stream of count columns.
  if (opened.columnNames.empty()) reportLeftOut(options, opened.maps.front());
  // write returns a status only on failure, so success gives 0.
  return write(options, input).value_or(0);
}
