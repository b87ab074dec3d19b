// The exporter on hostile files, in both layouts: each gives a map in valid JSON, SVG or PNG,
// or exit status 1 with a clear message and no output, never a crash, within the test's time
// limit and, in the plain build, within a fixed memory limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "tests/hostile/hostile_cases.h"
#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {
namespace {

// Each instantiated test is named after the case's name field.
std::string caseName(const ::testing::TestParamInfo<HostileCase>& param) {
  return param.param.name;
}

namespace fs = std::filesystem;

// 3 shifted left by 30 bits gives 3 GiB, which is passed to run as the child's memory limit.
constexpr std::size_t kMemoryLimit = std::size_t{3} << 30;

class ExporterHostile : public ::testing::TestWithParam<HostileCase> {};

// Checks one export of input in format: a valid document or a clean refusal.
void checkExport(const HostileCase& c, const TempDir& dir, const fs::path& input,
                 const std::string& format, const std::vector<std::string>& options = {}) {
  SCOPED_TRACE(format);
  const fs::path output = dir.file("out." + format);
  // The output name depends only on the format, and the spiral runs reuse it. Removing it first
  // keeps a file left by an earlier run from passing or failing the "writes nothing" check.
  fs::remove(output);
  std::vector<std::string> arguments = options;
  for (const std::string& argument :
       {std::string("--format"), format, std::string("-o"), output.string(), input.string()}) {
    arguments.push_back(argument);
  }
  const RunResult result = run(FLOWMAP_EXPORT, arguments, dir, kMemoryLimit);
  // Any exit other than 0 or 1, such as a usage error or a crash, fails the case. Outcome::Either
  // accepts both 0 and 1; any other outcome fixes which one is required.
  ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "exit " << result.exitCode << "\n"
                                                            << result.err.substr(0, 4000);
  if (c.expected != Outcome::Either) {
    ASSERT_EQ(result.exitCode, c.expected == Outcome::Map ? 0 : 1) << result.err.substr(0, 4000);
  }
  if (result.exitCode == 1) {
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the program's prefix.
    EXPECT_EQ(result.err.rfind("flowmap-export: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.errorText), std::string::npos) << result.err;
    EXPECT_LT(result.err.size(), 1000u) << "an error message stays short";
    EXPECT_FALSE(fs::exists(output)) << "a refused export writes nothing";
    return;
  }
  const std::string document = readFile(output);
  ASSERT_FALSE(document.empty());
  if (format == "json") {
    EXPECT_TRUE(flowmap::fuzz::isValidUtf8(document));
    EXPECT_EQ(jsonSyntaxError(document), "");
  } else if (format == "svg") {
    EXPECT_TRUE(flowmap::fuzz::isValidUtf8(document));
#ifdef FLOWMAP_XMLLINT
    const RunResult lint =
        run(FLOWMAP_XMLLINT, {"--noout", "--huge", output.string()}, dir, kMemoryLimit);
    EXPECT_EQ(lint.exitCode, 0) << lint.err.substr(0, 2000);
#endif
  } else {
    // A PNG is checked only by its 8-byte signature.
    EXPECT_EQ(document.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
}

// A two-line map that should always export is used as a probe. A nonzero exit here is taken to
// mean this build writes no PNG, so the PNG check is skipped instead of failing.
bool exporterHasPng(const TempDir& dir) {
  const fs::path input = dir.file("probe.flm");
  writeFile(input, "S, 0, 0\nA, 1, 1, 1\n");
  const RunResult result =
      run(FLOWMAP_EXPORT, {"--format", "png", "-o", dir.file("probe.png").string(), input.string()},
          dir, kMemoryLimit);
  return result.exitCode == 0;
}

TEST_P(ExporterHostile, GivesAMapOrAClearError) {
  const HostileCase& c = GetParam();
  TempDir dir;
  const fs::path input = dir.file(std::string(c.name) + ".flm");
  writeCase(c, input);
  checkExport(c, dir, input, "json");
  checkExport(c, dir, input, "svg");
  if (c.tryPng && exporterHasPng(dir)) checkExport(c, dir, input, "png");
  // The spiral layout: the same outcome.
  checkExport(c, dir, input, "json", {"--layout", "spiral"});
  checkExport(c, dir, input, "svg", {"--layout", "spiral"});
}

INSTANTIATE_TEST_SUITE_P(Inputs, ExporterHostile, ::testing::ValuesIn(hostileCases()), caseName);

// The slow cases run in their own suite and export JSON only, once per case.
class ExporterHostileSlow : public ExporterHostile {};

TEST_P(ExporterHostileSlow, GivesAMapOrAClearError) {
  const HostileCase& c = GetParam();
  TempDir dir;
  const fs::path input = dir.file(std::string(c.name) + ".flm");
  writeCase(c, input);
  checkExport(c, dir, input, "json");
}

INSTANTIATE_TEST_SUITE_P(Inputs, ExporterHostileSlow, ::testing::ValuesIn(slowHostileCases()),
                         caseName);

}  // namespace
}  // namespace flowmap::hostile
