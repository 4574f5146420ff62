#include "platform/host/trellictool/host_tool_services.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/ports/interrupt_guard.h"

namespace platform::host {

namespace {

// The user's runtime folder, or a folder of this user's own under /tmp
// (where anyone may create a name, but not inside it).
std::string lock_dir(bool& fallback) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  fallback = runtime == nullptr || runtime[0] == '\0';
  return fallback ? "/tmp/TrellicTool-" + std::to_string(getuid()) : std::string(runtime);
}

std::string lock_failed(const std::string& path, const std::string& reason) {
  return "Can't take the single-instance lock " + path + ": " + reason;
}

// The fallback folder made, or found to be a folder only this user can
// write to; else why not.
bool private_dir(const std::string& dir, std::string& problem) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = std::string("cannot create its folder: ") + strerror(errno);
    return false;
  }
  struct stat info;
  if (lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    problem = "its folder " + dir + " is not a folder";
    return false;
  }
  if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    problem = "its folder " + dir + " is not this user's own (others may write to it)";
    return false;
  }
  return true;
}

}  // namespace

std::string instance_lock_path() {
  bool fallback = false;
  return lock_dir(fallback) + "/TrellicTool-MyUniqueMutex-" + std::to_string(getuid()) + ".lock";
}

namespace {

// The wait for one byte of `fd`; a signal (the interrupt guard writes to
// `woken`) answers it as a key would.
void wait_for_key(int fd, int woken) {
  if (fd < 0) return;  // no input: nothing to wait for
  pollfd fds[2] = {{fd, POLLIN, 0}, {woken, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, woken >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (woken >= 0 && fds[1].revents != 0)) return;
    if (fds[0].revents == 0) continue;
    unsigned char key = 0;
    ssize_t got;
    do {
      got = ::read(fd, &key, 1);  // 0: end of input, which continues too
    } while (got < 0 && errno == EINTR);
    return;
  }
}

}  // namespace

void pause_prompt(FILE* in, FILE* out) {
  fflush(stdout);
  // The run has ended when the tool pauses: Ctrl-C or SIGTERM here ends the
  // program as the key does, with the run's own exit status and record
  // (a verified flash stays a success).
  int woken[2] = {-1, -1};
  if (pipe2(woken, O_CLOEXEC) == 0) interrupts_answer_prompt(woken[1]);
  fputs("Press any key to continue . . . ", out);
  fflush(out);
  const int fd = fileno(in);
  termios saved{};
  const bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
  if (terminal) {  // one key, not one line, and no echo, as the Windows prompt
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  wait_for_key(fd, woken[0]);
  if (terminal) tcsetattr(fd, TCSANOW, &saved);
  if (woken[0] >= 0) {
    interrupts_answer_prompt(-1);
    ::close(woken[0]);
    ::close(woken[1]);
  }
  fputs("\n", out);
  fflush(out);
}

HostToolServices::HostToolServices(platform::host::ProgramPlatform& platform)
    : platform_(platform) {}

HostToolServices::~HostToolServices() {
  console_.finish();
  close_instance_mutex();
}

bool HostToolServices::create_instance_mutex() {
  lock_problem_.clear();
  bool fallback = false;
  const std::string dir = lock_dir(fallback);
  const std::string path = instance_lock_path();
  std::string reason;
  if (fallback && !private_dir(dir, reason)) {
    lock_problem_ = lock_failed(path, reason);
    return false;
  }
  // Never follows a link, never waits on a FIFO, and never removes what it
  // finds: anything but a regular file of this user's is told and left.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    lock_problem_ =
        lock_failed(path, errno == ELOOP ? "it is a symbolic link" : std::string(strerror(errno)));
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    const bool regular = S_ISREG(info.st_mode);
    ::close(fd);
    lock_problem_ =
        lock_failed(path, regular ? "it belongs to another user" : "it is not a regular file");
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    // Held: another instance runs, and that is no problem to tell.
    if (error != EWOULDBLOCK) lock_problem_ = lock_failed(path, strerror(error));
    return false;
  }
  lock_fd_ = fd;
  return true;
}

void HostToolServices::close_instance_mutex() {
  // Makes a second call do nothing, as when the destructor runs after finish.
  if (lock_fd_ < 0) return;
  ::close(lock_fd_);  // releases the lock
  lock_fd_ = -1;
}

void HostToolServices::set_console_title(const char* title) {
  if (!platform::host::terminal_output(stdout)) return;  // no escape sequence in plain output
  fflush(stdout);
  printf("\033]0;%s\007", title);
  fflush(stdout);
}

bool HostToolServices::load_port_driver(std::string& detail) {
  std::string error;
  if (!platform_.open(error)) {
    detail = "Init Fail, Can't open the port backend: " + error;
    return false;
  }
  bound_ = true;
  return true;
}

trellictool::DriverCheck HostToolServices::is_driver_open() {
  return platform_.is_open() ? trellictool::DriverCheck::open
                             : trellictool::DriverCheck::check_failed;
}

void HostToolServices::release_port_driver() {
  bound_ = false;
}

ec::Clock& HostToolServices::clock() {
  if (!platform_.is_open()) {
    fprintf(stderr, "TrellicTool: clock used before the port backend was opened\n");
    abort();
  }
  return platform_;
}

ec::Ports& HostToolServices::bound() {
  if (!bound_) {
    fprintf(stderr, "TrellicTool: port access while the port backend is not bound\n");
    abort();
  }
  return platform_;
}

uint8_t HostToolServices::BoundPorts::read(uint16_t port) {
  return owner_.bound().read(port);
}

void HostToolServices::BoundPorts::write(uint16_t port, uint8_t value) {
  owner_.bound().write(port, value);
}

void HostToolServices::pause_prompt() {
  console_.finish();  // the terminal's own colours for the prompt
  platform::host::pause_prompt(stdin, stdout);
}

void HostToolServices::power_off() {
  fflush(stdout);
  if (platform_.is_open()) platform_.power_off();
}

int HostToolServices::finish(int exit_code) {
  console_.finish();
  fflush(stdout);
  close_instance_mutex();
  return platform_.finish_with(exit_code);
}

}  // namespace platform::host
