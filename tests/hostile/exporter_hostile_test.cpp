// The exporter on hostile files: each gives a map in valid JSON, SVG or PNG, or exit status 1
// with a clear message and no output, never a crash, within the test's time limit and, in the
// plain build, within a fixed memory limit. Big inputs are generated here, not stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMemoryLimit = std::size_t{3} << 30;

enum class Outcome { Map, Error, Either };

struct HostileCase {
  const char* name;
  std::function<void(std::ofstream&)> write;
  Outcome expected;
  const char* errorText = "";  // part of the message when an error is expected
  bool tryPng = false;
};

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

void destinationsAtOnePoint(std::ofstream& out) {
  out << "Source, 5, 5\n";
  for (int i = 0; i < 5000; ++i) out << "D" << i << ", 1, 1, " << i + 1 << "\n";
}

// Destinations all around the source, so that every cluster box holds it.
void sourceInsideEveryBox(std::ofstream& out) {
  out << "e1\nSource, 0, 0\n";
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
  for (int i = 0; i < 5000; ++i) {
    const float a = angle(rng);
    const float r = 1.0f + static_cast<float>(i % 50);
    out << "D" << i << ", " << r * std::cos(a) << ", " << r * std::sin(a) << ", " << 1 + i % 7
        << "\n";
  }
}

// A stored fixture of tests/fixtures/hostile, copied as it is.
std::function<void(std::ofstream&)> fixture(const char* name) {
  return [name](std::ofstream& out) {
    out << readFile(fs::path(FLOWMAP_HOSTILE_DIR) / (std::string(name) + ".flm"));
  };
}

const std::vector<HostileCase>& cases() {
  static const std::vector<HostileCase> table = {
      {"binary_garbage",
       [](std::ofstream& out) {
         std::mt19937 rng(1);
         std::string bytes(64 * 1024, '\0');
         for (char& c : bytes) c = static_cast<char>(rng() & 0xFFu);
         out << bytes;
       },
       Outcome::Either},
      {"nul_bytes_in_names", fixture("nul_bytes_in_names"), Outcome::Map, "", true},
      {"nul_bytes_without_fields", fixture("nul_bytes_without_fields"), Outcome::Error,
       "missing field"},
      {"line_of_100_mb",
       [](std::ofstream& out) {
         out << "Src, 0, 0\n" << repeat('N', 100'000'000) << ", 1, 2, 3\n";
       },
       Outcome::Error, "line is longer than 1 MiB"},
      {"coordinates_near_the_float_limit", fixture("coordinates_near_the_float_limit"),
       Outcome::Error, "beyond 1e18"},
      {"coordinates_at_the_accepted_limit", fixture("coordinates_at_the_accepted_limit"),
       Outcome::Map, "", true},
      {"every_destination_at_one_point", destinationsAtOnePoint, Outcome::Map, "", true},
      {"source_inside_every_box", sourceInsideEveryBox, Outcome::Map},
      {"negative_and_zero_flows", fixture("negative_and_zero_flows"), Outcome::Map, "", true},
      {"all_flows_zero", fixture("all_flows_zero"), Outcome::Map, "", true},
      {"flows_whose_sum_overflows", fixture("flows_whose_sum_overflows"), Outcome::Error,
       "add up to more than 1e37"},
      {"flows_that_cancel", fixture("flows_that_cancel"), Outcome::Error, "finite", true},
      {"names_of_100000_characters",
       [](std::ofstream& out) {
         out << repeat('S', 100'000) << ", 0, 0\n" << repeat('D', 100'000) << ", 1, 1, 1\n";
       },
       Outcome::Map},
      {"invalid_utf8_in_names", fixture("invalid_utf8_in_names"), Outcome::Map, "", true},
  };
  return table;
}

// Test names say which case failed; the parameter's bytes would say nothing.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class ExporterHostile : public ::testing::TestWithParam<HostileCase> {};

// Checks one export of input in format: a valid document or a clean refusal.
void checkExport(const HostileCase& c, const TempDir& dir, const fs::path& input,
                 const std::string& format) {
  SCOPED_TRACE(format);
  const fs::path output = dir.file("out." + format);
  fs::remove(output);
  const RunResult result =
      run(FLOWMAP_EXPORT, {"--format", format, "-o", output.string(), input.string()}, dir,
          kMemoryLimit);
  ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "exit " << result.exitCode << "\n"
                                                            << result.err.substr(0, 4000);
  if (c.expected != Outcome::Either) {
    ASSERT_EQ(result.exitCode, c.expected == Outcome::Map ? 0 : 1) << result.err.substr(0, 4000);
  }
  if (result.exitCode == 1) {
    EXPECT_EQ(result.err.rfind("flowmap-export: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.errorText), std::string::npos) << result.err;
    EXPECT_LT(result.err.size(), 1000u) << "an error message stays short";
    EXPECT_FALSE(fs::exists(output)) << "a refused export writes nothing";
    return;
  }
  const std::string document = readFile(output);
  ASSERT_FALSE(document.empty());
  if (format == "json") {
    EXPECT_TRUE(isValidUtf8(document));
    EXPECT_EQ(jsonSyntaxError(document), "");
  } else if (format == "svg") {
    EXPECT_TRUE(isValidUtf8(document));
#ifdef FLOWMAP_XMLLINT
    const RunResult lint =
        run(FLOWMAP_XMLLINT, {"--noout", "--huge", output.string()}, dir, kMemoryLimit);
    EXPECT_EQ(lint.exitCode, 0) << lint.err.substr(0, 2000);
#endif
  } else {
    EXPECT_EQ(document.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
}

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
  {
    std::ofstream out(input, std::ios::binary);
    c.write(out);
    ASSERT_TRUE(out.good());
  }
  checkExport(c, dir, input, "json");
  checkExport(c, dir, input, "svg");
  if (c.tryPng && exporterHasPng(dir)) checkExport(c, dir, input, "png");
}

INSTANTIATE_TEST_SUITE_P(Inputs, ExporterHostile, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten million lines: the reader stops at its destination limit with an error, and a file that
// is mostly comments still gives its map.
const std::vector<HostileCase>& slowCases() {
  static const std::vector<HostileCase> table = {
      {"ten_million_destination_lines",
       [](std::ofstream& out) {
         out << "Source, 0, 0\n";
         std::string chunk;
         for (int i = 0; i < 10'000'000; ++i) {
           chunk +=
               "d, " + std::to_string(i % 1000) + ", " + std::to_string(i / 1000 % 1000) + ", 1\n";
           if (chunk.size() > (1u << 20)) out << chunk, chunk.clear();
         }
         out << chunk;
       },
       Outcome::Error, "more than 1000000 destinations"},
      {"ten_million_comment_lines",
       [](std::ofstream& out) {
         out << "Source, 0, 0\nA, 1, 1, 1\n";
         const std::string block = [] {
           std::string b;
           for (int i = 0; i < 100'000; ++i) b += "# a comment line\n";
           return b;
         }();
         for (int i = 0; i < 100; ++i) out << block;
         out << "B, 2, 2, 2\n";
       },
       Outcome::Map},
  };
  return table;
}

class ExporterHostileSlow : public ExporterHostile {};

TEST_P(ExporterHostileSlow, GivesAMapOrAClearError) {
  const HostileCase& c = GetParam();
  TempDir dir;
  const fs::path input = dir.file(std::string(c.name) + ".flm");
  {
    std::ofstream out(input, std::ios::binary);
    c.write(out);
    ASSERT_TRUE(out.good());
  }
  checkExport(c, dir, input, "json");
}

INSTANTIATE_TEST_SUITE_P(Inputs, ExporterHostileSlow, ::testing::ValuesIn(slowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flowmap::hostile
