#pragma once
// The port backend named by EC_PORTS, opened at the first port access or
// pause. Starts that end before the flash run (usage, a missing file, a
// failed load) touch no port, so they neither need EC_PORTS nor load, save
// or talk to the machine behind it.
#include <stdint.h>

#include <memory>

#include "ec/clock.h"
#include "ec/ports.h"
#include "platform/host/ports/platform.h"

namespace platform::host {

class LazyPlatform final : public ec::Ports, public ec::Clock {
 public:
  uint8_t read(uint16_t port) override { return open().ports().read(port); }
  void write(uint16_t port, uint8_t value) override { open().ports().write(port, value); }
  void pause_us(uint32_t microseconds) override { open().clock().pause_us(microseconds); }
  uint64_t now_us() override { return open().clock().now_us(); }

  // ResetSystem: the machine powers off (never this host). Opens the
  // backend if nothing has yet.
  void power_off() { open().power_off(); }

  // Ends the session if one was opened and gives the exit code to use: the
  // one given, or platform::host::EXIT_PORTS_FAILED when the session did not end
  // cleanly (the failure is printed).
  [[nodiscard]] int finish_with(int exit_code);

 private:
  // Opens the backend on first use; a backend that cannot be opened ends
  // the process with one line on stderr and platform::host::EXIT_PORTS_FAILED.
  platform::host::Platform& open();

  std::unique_ptr<platform::host::Platform> platform_;
};

}  // namespace platform::host
