#pragma once
// Makes sure a port backend's session ends properly however the program
// ends: by returning from main, through exit() (an atexit handler finishes
// every registered backend), or through a backend failure.
#include <string>

#include "platform/host/ports/port_backend.h"

namespace platform::host {

// Registered backends are finished by an atexit handler if they are still
// open when the process exits. A finish that fails there prints its error and
// turns the exit status into EXIT_PORTS_FAILED.
void finish_at_exit(PortBackend* backend);
void forget_at_exit(PortBackend* backend);

// One line on stderr, "PROGRAM: message", then the process ends with
// EXIT_PORTS_FAILED (other registered backends are still finished).
[[noreturn]] void fail_backend(const std::string& message);

}  // namespace platform::host
