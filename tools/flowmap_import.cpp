// flowmap-import: makes a .flm flow map from an origin-destination table (locations and flows).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "data/column_stream.h"
#include "geo/flow_table.h"
#include "tools/output_file.h"

namespace {

constexpr std::string_view kProgram = "flowmap-import";

constexpr std::string_view kUsage =
    "Usage: flowmap-import LOCATIONS FLOWS --origin ID [OPTIONS]\n"
    "\n"
    "Makes a flow map from an origin-destination table: its source is the place ID,\n"
    "its destinations are the places that ID sends to (out) or receives from (in).\n"
    "\n"
    "LOCATIONS holds the places (id, name, lat, lon), FLOWS the flows (origin, dest,\n"
    "count): CSV, TSV or TXT tables (also .gz), or any vector file GDAL/OGR reads (a\n"
    "point layer gives the positions). One of them may be - for standard input (a\n"
    "text table, gzip too). Columns not named with --column are guessed:\n"
    "  id: id, code, iso, key           origin: origin, orig, from, source, src\n"
    "  name: name, label, title         dest: dest, destination, to, target, dst\n"
    "  lat: lat, latitude, y            count: count, flow, value, weight, volume, n\n"
    "  lon: lon, lng, long, longitude, x\n"
    "in any case; without a name column the id is the name.\n"
    "\n"
    "Options:\n"
    "  --origin ID          the id of the place the map is about (required)\n"
    "  --direction DIR      out (default): flows from ID; in: flows to ID\n"
    "  --column ROLE=NAME   the column NAME serves ROLE (id, name, lat, lon, origin,\n"
    "                       dest or count); may be given once per role; #N is the\n"
    "                       Nth column, for one without a name\n"
    "  --column count=FIRST:LAST  a map for each count column from FIRST to LAST in\n"
    "                       the table's order (one a year, say), for a web page:\n"
    "                       each map follows a line \"=column NAME\" (flowmap-export\n"
    "                       --format html reads them; one column is a plain map)\n"
    "  --min-flow FLOW      leave out destinations whose flow is below FLOW\n"
    "  -o, --output OUT     write to OUT instead of standard output (- is standard\n"
    "                       output, for a pipe into flowmap-export -)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Counts of repeated pairs are added up; an empty count cell is no flow. Flows from\n"
    "a place to itself, counts of 0 or below and places without a position (lat and\n"
    "lon empty or NaN) are left out and reported.\n"
    "\n"
    "Exit status: 0 on success, 1 when a table cannot be read or has an error or the\n"
    "output cannot be written, 2 on a usage error.\n";

// Settings gathered from the command line. haveOrigin tells an empty --origin value apart from no
// --origin at all.
struct Options {
  std::string locations;
  std::string flows;
  std::string origin;
  bool haveOrigin = false;
  flowmap::geo::FlowDirection direction = flowmap::geo::FlowDirection::Out;
  // Holds one name per role, indexed by the role's number; an empty name means the column is
  // guessed from the headers.
  flowmap::geo::RoleNames columns;
  // 0 keeps every destination. parseArguments accepts only finite values of 0 or more.
  double minFlow = 0.0;
  // An empty value or "-" means standard output.
  std::string output;
};

int usageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try 'flowmap-import --help' for more information.\n";
  return 2;
}

int fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return 1;
}

// --column ROLE=NAME; the exit status when it is not one.
std::optional<int> parseColumn(const std::string& value, flowmap::geo::RoleNames& columns) {
  // For example, "lat=y" splits at the first '=' into role "lat" and name "y". Anything after
  // that, including another '=', belongs to the name.
  const std::size_t equals = value.find('=');
  const std::string role = value.substr(0, equals);
  const auto known = flowmap::geo::roleNamed(role);
  // Without an '=', the whole value is read as the role, so a bare "lat" is refused here, as is an
  // unknown role.
  if (equals == std::string::npos || !known) {
    return usageError(
        "--column takes ROLE=NAME, ROLE one of id, name, lat, lon, origin, dest, "
        "count (got '" +
        value + "')");
  }
  std::string& name = columns[static_cast<std::size_t>(*known)];
  // Each role may be set only once; a second --column for it is refused even when it gives the
  // same name.
  if (!name.empty()) return usageError("--column " + role + " given twice");
  name = value.substr(equals + 1);
  // An empty name would look the same as an unset role, so "count=" is refused.
  if (name.empty()) return usageError("--column " + role + "= names no column");
  return std::nullopt;
}

// Returns the exit status when the program should stop now.
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  // Kept as text until every argument has been read, so a bad direction is reported only after the
  // file and origin checks.
  std::string direction = "out";
  int files = 0;
  // After "--", every argument is a file, even one that starts with '-'.
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string> inlineValue;
    // "--name=value" is split at the first '='. Single-dash options never take an inline value,
    // and nothing is split after "--".
    if (!onlyFiles && arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
      inlineValue = std::string(arg.substr(arg.find('=') + 1));
      arg = arg.substr(0, arg.find('='));
    }
    const bool takesValue = arg == "--origin" || arg == "--direction" || arg == "--column" ||
                            arg == "--min-flow" || arg == "-o" || arg == "--output";
    // A lone "-" means standard input and counts as a file. A third file is an error as soon as it
    // appears.
    if (onlyFiles || arg == "-" || !arg.starts_with("-")) {
      if (files == 0) options.locations = argv[i];
      if (files == 1) options.flows = argv[i];
      if (++files > 2) return usageError("expected two input files, LOCATIONS and FLOWS");
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (inlineValue && !takesValue) {
      return usageError("option '" + std::string(arg) + "' takes no value");
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "flowmap-import " FLOWMAP_VERSION "\n";
      return 0;
    } else if (takesValue) {
      // Otherwise the value is the next argument, used even when it starts with '-': "--origin -5"
      // gives the id "-5".
      if (!inlineValue && i + 1 >= argc) {
        return usageError("option '" + std::string(arg) + "' needs a value");
      }
      const std::string value = inlineValue ? *inlineValue : std::string(argv[++i]);
      if (arg == "--origin") {
        options.origin = value;
        options.haveOrigin = true;
      } else if (arg == "--direction") {
        direction = value;
      } else if (arg == "--column") {
        if (const auto status = parseColumn(value, options.columns)) return status;
      } else if (arg == "--min-flow") {
        const auto number = flowmap::geo::readCellNumber(value);
        // Anything not read as a number, a negative value or an infinite value is refused.
        if (number.kind != flowmap::geo::CellNumber::Kind::Number || number.value < 0.0 ||
            std::isinf(number.value)) {
          return usageError("--min-flow takes a number of 0 or more (got '" + value + "')");
        }
        options.minFlow = number.value;
      } else {
        options.output = value;
      }
    } else {
      return usageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (files < 2) return usageError("expected two input files, LOCATIONS and FLOWS");
  // Only one of the two tables can come from standard input.
  if (options.locations == "-" && options.flows == "-") {
    return usageError("LOCATIONS and FLOWS cannot both be standard input ('-')");
  }
  if (!options.haveOrigin) return usageError("no --origin given");
  if (direction == "out") {
    options.direction = flowmap::geo::FlowDirection::Out;
  } else if (direction == "in") {
    options.direction = flowmap::geo::FlowDirection::In;
  } else {
    return usageError("unknown direction '" + direction + "' (expected out or in)");
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parseArguments(argc, argv, options)) return *status;

  // A range of count columns is read with its first column as the count.
  std::string& countName = options.columns[static_cast<std::size_t>(flowmap::geo::Role::Count)];
  // The full value is kept for matching and for messages. For "2010:2015", countName becomes
  // "2010".
  const std::string countGiven = countName;
  const std::size_t colon = countGiven.find(':');
  if (colon != std::string::npos) countName = countGiven.substr(0, colon);
  flowmap::LoadError error;
  const auto tables =
      flowmap::geo::readFlowTables(options.locations, options.flows, options.columns, error);
  if (!tables) return fail(error.toString());
  std::size_t first = tables->countColumn;
  std::size_t last = first;
  const auto& names = tables->countColumns;
  // Checked before the range reading, so a column really named "2010:2015" makes one map.
  const auto exact = std::find(names.begin(), names.end(), countGiven);
  if (exact != names.end()) {
    first = last = static_cast<std::size_t>(exact - names.begin());  // a name with a colon
  } else if (colon != std::string::npos) {
    const std::string lastName = countGiven.substr(colon + 1);
    // LAST is searched for from FIRST onward, so a LAST that comes before FIRST in the table is
    // not found and is a usage error.
    const auto found =
        std::find(names.begin() + static_cast<std::ptrdiff_t>(first), names.end(), lastName);
    if (found == names.end()) {
      std::string known;
      // Joins every count column with commas to show what can be named.
      for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name;
      return usageError("--column count=" + countGiven + ": no count column '" + lastName +
                        "' at or after '" + countName + "' (the count columns: " + known + ")");
    }
    last = static_cast<std::size_t>(found - names.begin());
  }

  std::string text;
  // Notes about the tables come with every column's map: each is said once.
  std::set<std::string> said;
  // For example, count columns a, b and c with count=a:c give first 0 and last 2, making three
  // maps.
  for (std::size_t column = first; column <= last; ++column) {
    const flowmap::geo::MapChoice choice{options.direction, column, options.minFlow};
    const auto map = flowmap::geo::makeFlowMap(*tables, options.origin, choice, error);
    // Messages carry the column name only when there are several maps.
    const std::string prefix = first == last ? "" : "count column " + names[column] + ": ";
    // A failing column stops the run before the output is opened, so nothing is written.
    if (!map) return fail(prefix + error.toString());
    for (const std::string& note : flowmap::geo::importNotes(*tables, *map)) {
      // insert reports whether the note is new, so a note repeated for later columns is printed
      // only once.
      if (said.insert(note).second) std::cerr << kProgram << ": " << prefix << note << "\n";
    }
    // One column is a plain map; several are each led by their column's line.
    if (first != last) flowmap::appendColumnLine(text, names[column]);
    text += map->text;
  }

  // A missing -o and "-o -" both mean standard output.
  const bool toFile = !options.output.empty() && options.output != "-";
  OutputFile output(toFile ? options.output : std::string());
  if (const auto problem = output.open()) return fail(*problem);
  // The whole text is built in memory and written with a single fwrite. The flush makes a write
  // error show up here, before commit.
  const bool written = std::fwrite(text.data(), 1, text.size(), output.file()) == text.size() &&
                       std::fflush(output.file()) == 0;
  if (!written) {
    return fail(toFile ? options.output + ": cannot write file: " + std::strerror(errno)
                       : "cannot write to standard output");
  }
  // The temporary file is put in place only after a complete write.
  if (const auto problem = output.commit()) return fail(*problem);
  return 0;
}
