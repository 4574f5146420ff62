#include "sim/host/append_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace sim {

#ifndef _WIN32
int open_for_append(const std::string& path, int mode, std::string& error) {
  // Without blocking, so a FIFO with no reader neither waits in open() nor
  // is written to; a regular file is then written in the usual way.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    error = errno == ENXIO ? "it is not a regular file" : std::strerror(errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    error = "it is not a regular file";
    return -1;
  }
  if (fcntl(fd, F_SETFL, O_APPEND) != 0) {
    error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}
#else
int open_for_append(const std::string& path, int mode, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_BINARY, mode);
  if (fd < 0) error = std::strerror(errno);
  return fd;
}
#endif

bool append_to_file(const std::string& path, const std::string& text, std::string& error) {
  const int fd = open_for_append(path, 0666, error);
  if (fd < 0) return false;
  // One write: a second one could land after another writer's text.
  ssize_t n;
  do {
    n = write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  const int write_errno = errno;
  const bool closed = close(fd) == 0;
  if (n < 0) {
    error = std::strerror(write_errno);
    return false;
  }
  if (static_cast<size_t>(n) != text.size()) {
    error =
        "only " + std::to_string(n) + " of " + std::to_string(text.size()) + " bytes were written";
    return false;
  }
  if (!closed) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace sim
