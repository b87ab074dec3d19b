// flowmap-import: makes a .flm flow map from an origin-destination table (locations and flows).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "geo/flow_table.h"

namespace {

constexpr std::string_view kProgram = "flowmap-import";

constexpr std::string_view kUsage =
    "Usage: flowmap-import LOCATIONS FLOWS --origin ID [--direction out|in] [-o OUT.flm]\n"
    "\n"
    "Makes a flow map from an origin-destination table: its source is the place ID,\n"
    "its destinations are the places that ID sends to (out) or receives from (in).\n"
    "\n"
    "LOCATIONS has the columns id, name, lat and lon, in any order and case (or is any\n"
    "point layer OGR reads, with id and name); FLOWS has origin, dest and count.\n"
    "\n"
    "Options:\n"
    "  --origin ID       the id of the place the map is about (required)\n"
    "  --direction DIR   out (default): flows from ID; in: flows to ID\n"
    "  -o, --output OUT  write to OUT instead of standard output\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Counts of repeated pairs are added up; flows from a place to itself and counts of\n"
    "0 or below are skipped and reported.\n"
    "\n"
    "Exit status: 0 on success, 1 when a table cannot be read or has an error or the\n"
    "output cannot be written, 2 on a usage error.\n";

struct Options {
  std::string locations;
  std::string flows;
  std::string origin;
  bool haveOrigin = false;
  flowmap::geo::FlowDirection direction = flowmap::geo::FlowDirection::Out;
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

// Returns the exit status when the program should stop now.
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  std::string direction = "out";
  int files = 0;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string> inlineValue;
    if (!onlyFiles && arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
      inlineValue = std::string(arg.substr(arg.find('=') + 1));
      arg = arg.substr(0, arg.find('='));
    }
    const bool takesValue =
        arg == "--origin" || arg == "--direction" || arg == "-o" || arg == "--output";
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
      if (!inlineValue && i + 1 >= argc) {
        return usageError("option '" + std::string(arg) + "' needs a value");
      }
      const std::string value = inlineValue ? *inlineValue : std::string(argv[++i]);
      if (arg == "--origin") {
        options.origin = value;
        options.haveOrigin = true;
      } else if (arg == "--direction") {
        direction = value;
      } else {
        options.output = value;
      }
    } else {
      return usageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (files < 2) return usageError("expected two input files, LOCATIONS and FLOWS");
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

  flowmap::LoadError error;
  const auto tables = flowmap::geo::readFlowTables(options.locations, options.flows, error);
  if (!tables) return fail(error.toString());
  const auto map = flowmap::geo::makeFlowMap(*tables, options.origin, options.direction, error);
  if (!map) return fail(error.toString());
  for (const std::string& note : flowmap::geo::importNotes(*map)) {
    std::cerr << kProgram << ": " << note << "\n";
  }

  if (options.output.empty()) {
    std::cout << map->text << std::flush;
    return std::cout ? 0 : fail("cannot write to standard output");
  }
  std::ofstream out(options.output, std::ios::binary);
  out << map->text;
  out.close();
  if (!out) return fail(options.output + ": cannot write file: " + std::strerror(errno));
  return 0;
}
