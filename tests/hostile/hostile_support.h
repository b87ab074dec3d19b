#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace flowmap::hostile {

// A directory of its own under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// What a finished child process left behind.
struct RunResult {
  int exitCode = -1;  // -1 when it did not exit normally (a signal)
  std::string out;
  std::string err;
};

// What else a child gets: its standard input from a file (else it inherits ours), and a limit
// on the size of any file it writes (0: none).
struct ChildSetup {
  std::filesystem::path input;
  std::size_t fileSizeLimit = 0;
};

// Runs program with args, standard output and error captured through files in dir; it is
// killed (exit code -1) after seconds. Outside
// the sanitizer builds the child's address space is limited to memoryLimit bytes.
RunResult run(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
              std::size_t memoryLimit, unsigned seconds = 90, const ChildSetup& setup = {});

// A strict JSON syntax check (RFC 8259), iterative so that deep documents are fine.
// Returns an empty string for valid JSON, else what is wrong and where.
std::string jsonSyntaxError(std::string_view text);

}  // namespace flowmap::hostile
