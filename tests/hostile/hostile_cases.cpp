// The hostile inputs that the exporter and the viewer are both given. Big ones are generated,
// small ones are stored in tests/fixtures/hostile.
#include "tests/hostile/hostile_cases.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/hostile/hostile_support.h"

namespace flowmap::hostile {

namespace {

namespace fs = std::filesystem;

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// Five thousand destinations all sit at (1, 1), apart from the source at (5, 5), with flows 1 to
// 5000.
void destinationsAtOnePoint(std::ofstream& out) {
  out << "Source, 5, 5\n";
  for (int i = 0; i < 5000; ++i) out << "D" << i << ", 1, 1, " << i + 1 << "\n";
}

// Destinations all around the source, so that every cluster box holds it.
void sourceInsideEveryBox(std::ofstream& out) {
  out << "e1\nSource, 0, 0\n";
  std::mt19937 rng(7);
  // Angles span a full turn and radii cycle from 1 to 50 (i = 123 gives 24), so destinations ring
  // the source on every side; flows cycle from 1 to 7.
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
  // The lambda keeps only the pointer, so name must outlive the table, as the string literals
  // passed here do.
  return [name](std::ofstream& out) {
    out << readFile(fs::path(FLOWMAP_HOSTILE_DIR) / (std::string(name) + ".flm"));
  };
}

}  // namespace

const std::vector<HostileCase>& hostileCases() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<HostileCase> table = {
      {"binary_garbage",
       [](std::ofstream& out) {
         std::mt19937 rng(1);
         // 64 KiB from a fixed seed, the same bytes on every run, each the low eight bits of one
         // draw.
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
         // The 100,000,000-byte name is far past the 1 MiB line limit, so the expected error is
         // that limit's.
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
         // Each name is 100,000 bytes, under the 1 MiB line limit, so these lines must still give
         // a map.
         out << repeat('S', 100'000) << ", 0, 0\n" << repeat('D', 100'000) << ", 1, 1, 1\n";
       },
       Outcome::Map},
      {"invalid_utf8_in_names", fixture("invalid_utf8_in_names"), Outcome::Map, "", true},
      {"right_to_left_and_joining_names", fixture("right_to_left_and_joining_names"), Outcome::Map,
       "", true},
  };
  return table;
}

// Ten million lines: the reader stops at its destination limit with an error, and a file that
// is mostly comments still gives its map.
const std::vector<HostileCase>& slowHostileCases() {
  static const std::vector<HostileCase> table = {
      {"ten_million_destination_lines",
       [](std::ofstream& out) {
         out << "Source, 0, 0\n";
         std::string chunk;
         // x is i % 1000 and y is i / 1000 % 1000, so i = 1234567 writes "d, 567, 234, 1".
         for (int i = 0; i < 10'000'000; ++i) {
           chunk +=
               "d, " + std::to_string(i % 1000) + ", " + std::to_string(i / 1000 % 1000) + ", 1\n";
           // Pieces of just over 1 MiB go to the stream, so all ten million lines are never held
           // at once.
           if (chunk.size() > (1u << 20)) out << chunk, chunk.clear();
         }
         out << chunk;
       },
       Outcome::Error, "more than 1000000 destinations"},
      {"ten_million_comment_lines",
       [](std::ofstream& out) {
         out << "Source, 0, 0\nA, 1, 1, 1\n";
         // One block of 100,000 comment lines, written 100 times, makes ten million lines between
         // A and B.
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

void writeCase(const HostileCase& c, const fs::path& path) {
  // Checked only after writing: a file that failed to open leaves the stream failed and writes to
  // it do nothing, so one test catches both.
  std::ofstream out(path, std::ios::binary);
  c.write(out);
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace flowmap::hostile
