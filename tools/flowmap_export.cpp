// flowmap-export: lays out a .flm flow map and writes it as JSON (and, later, pictures).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "data/data_set.h"
#include "layout/pipeline.h"
#include "render/json_writer.h"
#include "render/scene.h"

namespace {

constexpr std::string_view kProgram = "flowmap-export";

constexpr std::string_view kUsage =
    "Usage: flowmap-export [--format json] [-o OUT] FILE.flm\n"
    "\n"
    "Lays out the flow map in FILE.flm and writes the result.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT  output format: json (the default)\n"
    "  -o, --output OUT write to OUT instead of standard output\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be read or has an error,\n"
    "2 on a usage error.\n";

struct Options {
  std::string format = "json";
  std::string output;
  std::string input;
};

int usageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << "Try 'flowmap-export --help' for more information.\n";
  return 2;
}

// Returns the exit status when the program should stop now.
std::optional<int> parseArguments(int argc, char** argv, Options& options) {
  bool formatGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)name;
      return std::string(argv[++i]);
    };
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "flowmap-export " FLOWMAP_VERSION "\n";
      return 0;
    } else if (arg == "--format" || arg == "-o" || arg == "--output") {
      const auto v = value(arg);
      if (!v) return usageError("option '" + std::string(arg) + "' needs a value");
      if (arg == "--format") {
        options.format = *v;
        formatGiven = true;
      } else {
        options.output = *v;
      }
    } else if (arg.starts_with("--format=")) {
      options.format = std::string(arg.substr(9));
      formatGiven = true;
    } else if (arg.starts_with("--output=")) {
      options.output = std::string(arg.substr(9));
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
  (void)formatGiven;
  if (options.format != "json") return usageError("unknown format '" + options.format + "'");
  return std::nullopt;
}

int fail(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = parseArguments(argc, argv, options)) return *status;

  flowmap::DataSet dataSet;
  if (const auto error = dataSet.load(options.input)) return fail(error->toString());
  flowmap::FlowNode* root = flowmap::layoutDataSet(dataSet);

  std::string text;
  const flowmap::Scene scene;
  if (const auto error = flowmap::writeLayoutJson(text, dataSet, root, scene)) {
    return fail(options.input + ": the layout has a " + *error + " value; nothing written");
  }
  if (options.output.empty()) {
    std::cout << text << std::flush;
    return std::cout ? 0 : fail("cannot write to standard output");
  }
  std::ofstream out(options.output, std::ios::binary);
  out << text;
  out.close();
  if (!out) return fail(options.output + ": cannot write file: " + std::strerror(errno));
  return 0;
}
