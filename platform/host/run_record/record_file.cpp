#include "platform/host/run_record/record_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace platform::host {

bool append_record_line(const std::string& path, const std::string& line, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // One write: a second one could land after another run's line.
  ssize_t n;
  do {
    n = write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  const int write_errno = errno;
  const bool closed = close(fd) == 0;
  if (n < 0) {
    error = std::strerror(write_errno);
    return false;
  }
  if (static_cast<size_t>(n) != line.size()) {
    error =
        "only " + std::to_string(n) + " of " + std::to_string(line.size()) + " bytes were written";
    return false;
  }
  if (!closed) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace platform::host
