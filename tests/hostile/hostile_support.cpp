/*
 * Gives the hostile tests private temporary folders, whole-file reads and writes, a way to run a
 * program as a limited child process, and a strict JSON syntax check. run() sends the child's
 * output and errors to fixed files in the given TempDir and reads them after the child ends, so a
 * later run in the same folder overwrites them. The JSON check keeps a stack of open brackets
 * instead of recursing.
 */
#include "tests/hostile/hostile_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace flowmap::hostile {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The process id, a per-process counter and a random number keep folders apart between processes
  // and between TempDirs of one process.
  static std::atomic<int> counter{0};
  std::random_device random;
  path_ = fs::temp_directory_path() / ("flowmap-hostile-" + std::to_string(getpid()) + "-" +
                                       std::to_string(counter++) + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code form reports failure instead of throwing, so a failed removal does not throw
  // from the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
              std::size_t memoryLimit, unsigned seconds, const ChildSetup& setup) {
  const fs::path outPath = dir.file("child.out");
  const fs::path errPath = dir.file("child.err");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Any failure before exec ends the child with 127 through _exit, which skips the atexit
    // handlers and stdio buffers it got from the parent by fork.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!setup.input.empty()) {
      const int in = open(setup.input.c_str(), O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0) _exit(127);
    }
    if (setup.fileSizeLimit > 0) {
      // Past this size a write by the child fails or raises SIGXFSZ.
      const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
#ifndef FLOWMAP_SANITIZED_CHILDREN
    // The sanitizer runtime reserves terabytes of address space; limit only plain builds.
    const rlimit limit{memoryLimit, memoryLimit};
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)memoryLimit;
#endif
    // A child that hangs is ended by the alarm, which survives exec; the test then fails
    // instead of waiting for ctest's timeout and leaving the child behind.
    alarm(seconds);
    execv(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  // A child ended by a signal, such as the alarm's SIGALRM, reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

namespace {

class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : s_(text) {}

  std::string check() {
    // Each entry is a container still open: '{' or '['. expectValue says a value comes next.
    std::string open;
    bool expectValue = true;
    skipSpace();
    while (true) {
      if (expectValue) {
        // An opening bracket is pushed; an empty one closes at once and counts as a finished
        // value, an object first reads its key, and both loop back for the first value.
        if (at('{') || at('[')) {
          open += s_[i_++];
          skipSpace();
          if (at(open.back() == '{' ? '}' : ']')) {
            ++i_;
            open.pop_back();
            expectValue = false;
          } else if (open.back() == '{') {
            if (!key()) return error("object key");
          }
          if (expectValue) continue;
        } else if (!scalar()) {
          return error("value");
        }
        expectValue = false;
      }
      skipSpace();
      if (open.empty()) break;
      if (at(',')) {
        ++i_;
        skipSpace();
        // After a comma in an object a key must come first; in an array the value follows
        // directly, so "[1,]" fails as a missing value at the bracket.
        if (open.back() == '{' && !key()) return error("object key");
        expectValue = true;
      } else if (at(open.back() == '{' ? '}' : ']')) {
        ++i_;
        open.pop_back();
      } else {
        return error("',' or closing bracket");
      }
    }
    skipSpace();
    // Text left after the one top-level value, as in "1 2", is refused.
    if (i_ != s_.size()) return error("end of document");
    return {};
  }

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }
  std::string error(const char* expected) {
    return "expected " + std::string(expected) + " at byte " + std::to_string(i_);
  }
  bool key() {
    if (!string()) return false;
    skipSpace();
    if (!at(':')) return false;
    ++i_;
    skipSpace();
    return true;
  }
  bool string() {
    if (!at('"')) return false;
    ++i_;
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++i_;
        if (i_ >= s_.size()) return false;
        const char e = s_[i_];
        if (e == 'u') {
          // Each of the four hex digits is checked in turn; the loop leaves i_ on the last one and
          // the shared step below moves past it.
          for (int k = 0; k < 4; ++k) {
            ++i_;
            if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
      ++i_;
    }
    return false;
  }
  bool digits() {
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }
  bool scalar() {
    if (at('"')) return string();
    // Literals match as prefixes, so "truex" passes here and fails right after, at the x.
    for (const std::string_view word : {"true", "false", "null"}) {
      if (s_.substr(i_, word.size()) == word) {
        i_ += word.size();
        return true;
      }
    }
    if (at('-')) ++i_;
    // A lone 0 is the only integer part that may start with 0: "012" reads 0 and then fails at the
    // 1.
    if (at('0')) {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (at('.')) {
      ++i_;
      if (!digits()) return false;
    }
    if (at('e') || at('E')) {
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (!digits()) return false;
    }
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

// An empty text fails at byte 0, expecting a value.
std::string jsonSyntaxError(std::string_view text) {
  return JsonChecker(text).check();
}

}  // namespace flowmap::hostile
