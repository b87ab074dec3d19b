#include "export/text_sink.h"

namespace flowmap {

TextSink::TextSink(std::FILE* file) : text_(&buffer_), file_(file) {
  // Room for a full chunk and the record that overfills it: the buffer never regrows.
  buffer_.reserve(2 * kChunk);
}

void TextSink::flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    failed_ = true;
  }
  buffer_.clear();
}

void TextSink::append(std::string_view piece) {
  if (file_ == nullptr || piece.size() < kChunk) {
    *text_ += piece;
    flushIfFull();
    return;
  }
  flush();
  if (std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size()) failed_ = true;
}

bool TextSink::finish() {
  if (file_ == nullptr) return true;
  flush();
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

}  // namespace flowmap
