#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <vector>

namespace flowmap::hostile {

enum class Outcome { Map, Error, Either };

// One hostile input: how to write it, and whether it must give a map or an error.
struct HostileCase {
  const char* name;
  std::function<void(std::ofstream&)> write;
  Outcome expected;
  const char* errorText = "";  // part of the message when an error is expected
  bool tryPng = false;         // small enough to render as a picture too
};

// Test names say which case failed; the parameter's bytes would say nothing.
inline void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

// Inputs that take seconds at most.
const std::vector<HostileCase>& hostileCases();
// Ten million lines: longer, still well under a minute.
const std::vector<HostileCase>& slowHostileCases();

// Writes the case's input to path.
void writeCase(const HostileCase& c, const std::filesystem::path& path);

}  // namespace flowmap::hostile
