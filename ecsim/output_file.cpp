#include "ecsim/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "sim/host/sim_machine.h"

namespace ecsim {
namespace {

using sim::Error;

std::string failure(const std::string& what, const std::string& path) {
  return "cannot " + what + " '" + path + "': " + std::strerror(errno);
}

// Every byte of `text` to `fd`; false with errno set when one did not go.
bool write_all(int fd, const std::string& text) {
  const char* bytes = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void write_in_place(const std::string& path, const std::string& text) {
  // Without blocking: a FIFO nobody reads is refused, not waited on.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fcntl(fd, F_SETFL, 0) != 0 || fstat(fd, &info) != 0 ||
      (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0)) {
    const std::string message = failure("write", path);
    if (fd >= 0) close(fd);
    throw Error(message);
  }
  if (!write_all(fd, text)) {
    const std::string message = failure("write", path);
    close(fd);
    throw Error(message);
  }
  if (close(fd) != 0) throw Error(failure("write", path));
}

void write_beside(const std::string& path, const std::string& text) {
  // A name of its own, created here (never an existing file or a link).
  std::string tmp = path + ".XXXXXX.tmp";
  const int fd = mkostemps(tmp.data(), 4, O_CLOEXEC);
  if (fd < 0) throw Error(failure("create a file beside", path));
  const mode_t mask = umask(0);
  umask(mask);
  std::string problem;
  if (fchmod(fd, 0666 & ~mask) != 0 || !write_all(fd, text) || fsync(fd) != 0) {
    problem = failure("write", path);
  }
  if (close(fd) != 0 && problem.empty()) problem = failure("write", path);
  if (problem.empty() && rename(tmp.c_str(), path.c_str()) != 0) problem = failure("write", path);
  if (problem.empty()) return;
  unlink(tmp.c_str());
  throw Error(problem);
}

}  // namespace

void write_output_file(const std::string& path, const std::string& text) {
  // A file-size limit fails the write instead of ending the program with
  // the temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) throw Error("cannot write '" + path + "': it is a directory");
    struct stat target;
    if (S_ISLNK(info.st_mode) && stat(path.c_str(), &target) != 0 && errno == ENOENT) {
      char to[4096];
      const ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
      throw Error("cannot write '" + path + "': it is a link to '" +
                  std::string(to, n > 0 ? static_cast<size_t>(n) : 0) +
                  "', which does not exist (a link is written through, never replaced)");
    }
    write_in_place(path, text);
    return;
  }
  write_beside(path, text);
}

}  // namespace ecsim
