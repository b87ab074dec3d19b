#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "export/text_sink.h"
#include "tree/vec2.h"

namespace flowmap {

// Appends s as a JSON string; bytes that are not valid UTF-8 are taken as Latin-1.
void appendJsonString(std::string& out, std::string_view s);

// Appends the shortest decimal text that reads back to the same float; false if not finite.
bool appendFloat(std::string& out, float value);

// Appends value with decimals digits after the point, trailing zeros and a bare point
// dropped, and "-0" written as "0". value must lie within 1e30 of zero.
void appendFixed(std::string& out, double value, int decimals);

// JSON text written piece by piece; the first value that cannot be written (not finite) is
// kept as the error, named by what it was.
class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}
  // Text goes to the sink, which is flushed between pieces when its buffer is full.
  explicit JsonOut(TextSink& sink) : out_(sink.text()), sink_(&sink) {}

  void raw(std::string_view text) {
    out_ += text;
    if (sink_ != nullptr) sink_->flushIfFull();
  }
  void number(float v, const char* what) {
    if (!appendFloat(out_, v) && !error_) error_ = std::string("non-finite ") + what;
  }
  void integer(long long v) {
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  }
  // A finite value to that many decimals (see appendFixed).
  void fixed(double v, int decimals) { appendFixed(out_, v, decimals); }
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
  TextSink* sink_ = nullptr;
  std::optional<std::string> error_;
};

}  // namespace flowmap
