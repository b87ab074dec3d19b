#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

// Where a program's output goes. A file is written beside its target under a temporary name
// and renamed over it once whole, so a failed write leaves no partial file, and a file of that
// name from before stays as it was. Standard output, devices and pipes are written as they are.
class OutputFile {
 public:
  // An empty path is standard output.
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without commit(), the temporary file is removed.
  ~OutputFile();

  // Nothing, or why the file cannot be made.
  std::optional<std::string> open();
  std::FILE* file() const { return file_; }

  // Closes the file and puts it in place; nothing, or why that failed.
  std::optional<std::string> commit();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};
