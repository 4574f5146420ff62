#pragma once
// Makes sure a platform's session ends properly however the program ends:
// by returning from main, through exit() (an atexit handler finishes every
// registered platform), or through a backend failure.
#include <string>

namespace platform::host {

class Platform;

// Registered platforms are finished by an atexit handler if they are still
// open when the process exits. A finish that fails there prints its error and
// turns the exit status into EXIT_PORTS_FAILED.
void finish_at_exit(Platform* platform);
void forget_at_exit(Platform* platform);

// One line on stderr, "PROGRAM: message", then the process ends with
// EXIT_PORTS_FAILED (other registered backends are still finished).
[[noreturn]] void fail_backend(const std::string& message);

}  // namespace platform::host
