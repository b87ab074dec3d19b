#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tree/vec2.h"

namespace flowmap {

// Appends s as a JSON string; bytes that are not valid UTF-8 are taken as Latin-1.
void appendJsonString(std::string& out, std::string_view s);

// Appends the shortest decimal text that reads back to the same float; false if not finite.
bool appendFloat(std::string& out, float value);

// JSON text written piece by piece; the first value that cannot be written (not finite) is
// kept as the error, named by what it was.
class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  void raw(std::string_view text) { out_ += text; }
  void number(float v, const char* what) {
    if (!appendFloat(out_, v) && !error_) error_ = std::string("non-finite ") + what;
  }
  void integer(long long v) { out_ += std::to_string(v); }
  void string(std::string_view s) { appendJsonString(out_, s); }
  void point(Vec2 p, const char* what) {
    raw("[");
    number(p.x, what);
    raw(",");
    number(p.y, what);
    raw("]");
  }
  std::optional<std::string>& error() { return error_; }

 private:
  std::string& out_;
  std::optional<std::string> error_;
};

}  // namespace flowmap
