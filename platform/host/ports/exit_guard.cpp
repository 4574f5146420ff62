#include "platform/host/ports/exit_guard.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/host/ports/platform.h"

namespace platform::host {
namespace {

constexpr int kSlots = 8;

struct Registry {
  std::mutex mutex;
  Platform* platforms[kSlots] = {};
  bool handler_installed = false;
  bool exiting = false;
};

Registry& registry() {
  static Registry r;  // never destroyed before the atexit handler runs: see below
  return r;
}

[[noreturn]] void end_now() {
  // _exit runs no further handlers and flushes no stdio, so buffered output is written here first.
  std::fflush(nullptr);
  _exit(EXIT_PORTS_FAILED);
}

void finish_all_at_exit() {
  Registry& r = registry();
  Platform* pending[kSlots];
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.exiting = true;
    for (int i = 0; i < kSlots; ++i) {
      pending[i] = r.platforms[i];
      r.platforms[i] = nullptr;
    }
  }
  bool failed = false;
  for (Platform* platform : pending) {
    if (platform == nullptr) continue;
    std::string error;
    if (!platform->finish(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      failed = true;
    }
  }
  if (failed) end_now();
}

}  // namespace

void finish_at_exit(Platform* platform) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.handler_installed) {
    // Installed after the registry was constructed, so it runs before the
    // registry's destructor.
    std::atexit(finish_all_at_exit);
    r.handler_installed = true;
  }
  for (Platform*& slot : r.platforms) {
    if (slot == platform) return;
  }
  for (Platform*& slot : r.platforms) {
    if (slot == nullptr) {
      slot = platform;
      return;
    }
  }
  std::fprintf(stderr, "internal error: too many open port backends\n");
  std::abort();
}

void forget_at_exit(Platform* platform) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (Platform*& slot : r.platforms) {
    if (slot == platform) slot = nullptr;
  }
}

void fail_backend(const std::string& message) {
  // Named like the program's other lines: the port server's time-out or
  // "busy" may reach a user who runs several programs at once.
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
  bool exiting;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    exiting = r.exiting;
  }
  // exit() must not be entered twice; from inside the exit handlers end at once.
  if (exiting) end_now();
  std::fflush(nullptr);
  std::exit(EXIT_PORTS_FAILED);
}

}  // namespace platform::host
