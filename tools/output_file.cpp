#include "tools/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

OutputFile::~OutputFile() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

std::optional<std::string> OutputFile::open() {
  // Past a file size limit a write then fails with EFBIG, which is reported and cleaned up,
  // instead of killing the process and leaving the temporary file behind.
  std::signal(SIGXFSZ, SIG_IGN);
  if (path_.empty()) {
    file_ = stdout;
    return std::nullopt;
  }
  struct stat existing {};
  const bool exists = ::lstat(path_.c_str(), &existing) == 0;
  if (!exists || S_ISREG(existing.st_mode)) {
    std::string name = path_ + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
      temporary_ = name;
      // The permissions a file made by fopen would have, or those of the file replaced.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, exists ? existing.st_mode & 07777 : 0666 & ~mask);
      file_ = ::fdopen(fd, "wb");
      if (file_ == nullptr) ::close(fd);
    }
  }
  // A device, a pipe, a link, or a folder that takes no new file: written in place.
  if (file_ == nullptr && temporary_.empty()) file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) return path_ + ": cannot write file: " + std::strerror(errno);
  return std::nullopt;
}

std::optional<std::string> OutputFile::commit() {
  if (file_ == stdout) return std::nullopt;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) return path_ + ": cannot write file: " + std::strerror(errno);
  if (!temporary_.empty()) {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      return path_ + ": cannot write file: " + std::strerror(errno);
    }
    temporary_.clear();
  }
  return std::nullopt;
}
