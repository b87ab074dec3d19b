#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace flowmap {

// Where a writer's text goes: straight into a string in memory, or to a file through one
// buffer of fixed size, so an export of any size costs no growing copy of itself. Writers
// append to text() and call flushIfFull() now and then; finish() writes out the rest.
class TextSink {
 public:
  // Everything written is appended to target.
  explicit TextSink(std::string& target) : text_(&target) {}
  // Everything written goes to file, which stays open and owned by the caller.
  explicit TextSink(std::FILE* file);
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  std::string& text() { return *text_; }
  void flushIfFull() {
    if (file_ != nullptr && buffer_.size() >= kChunk) flush();
  }
  // Appends text made elsewhere; a large piece goes to the file without passing the buffer.
  void append(std::string_view piece);
  // Writes out what is left and flushes the file; false when any write to it failed.
  bool finish();

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;

  void flush();

  std::string buffer_;
  std::string* text_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace flowmap
