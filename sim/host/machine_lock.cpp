#include "sim/host/machine_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/file.h>
#endif

#include <cstring>

#include "sim/host/sim_machine.h"

namespace sim {

#ifndef _WIN32
namespace {

std::string failure(const std::string& what, const std::filesystem::path& path) {
  return "cannot " + what + " '" + path.string() + "': " + std::strerror(errno);
}

// What the holder wrote: its first line, printable characters only.
std::string holder_of(int fd) {
  char buffer[160];
  const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
  std::string who;
  for (ssize_t i = 0; i < n && buffer[i] != '\n'; ++i) {
    if (buffer[i] >= 0x20 && buffer[i] < 0x7F) who += buffer[i];
  }
  return who.empty() ? "another program" : who;
}

}  // namespace

MachineLock::MachineLock(const std::filesystem::path& dir, const std::string& who)
    : path_(dir / kLockFile) {
  // A holder removes the file as it lets go; one that was opened just
  // before that is stale, and is opened again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw Error(failure("open the lock file", path_));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      if (err == EINTR) {
        close(fd);
        continue;
      }
      if (err == EWOULDBLOCK) {
        const std::string holder = holder_of(fd);
        close(fd);
        throw Error("the machine is in use by " + holder +
                    "; one user at a time: try again once it has ended");
      }
      errno = err;
      const std::string message = failure("lock", path_);
      close(fd);
      throw Error(message);
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(path_.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    const std::string line = who + " (pid " + std::to_string(getpid()) + ")\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, line.data(), line.size(), 0) < 0) {
      const std::string message = failure("write the lock file", path_);
      unlink(path_.c_str());
      close(fd);
      throw Error(message);
    }
    fd_ = fd;
    return;
  }
  throw Error("cannot lock '" + path_.string() + "': it keeps being replaced");
}

void MachineLock::release() {
  if (fd_ < 0) return;
  // Removed while still locked: whoever opened it meanwhile finds it stale.
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

std::string program_name() {
  return program_invocation_short_name;
}

#else
// The Windows test double runs one program at a time on a machine.
MachineLock::MachineLock(const std::filesystem::path& dir, const std::string&)
    : path_(dir / kLockFile) {}

void MachineLock::release() {}

std::string program_name() {
  return "program";
}
#endif

}  // namespace sim
