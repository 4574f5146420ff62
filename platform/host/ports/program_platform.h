#pragma once
// The port backend named by EC_PORTS as every host program holds it: its
// main owns one and hands it to the program as ec::Ports and ec::Clock.
// The program opens it when its run asks for the ports (qvx before a mode,
// TrellicTool as its port driver), or it opens at the first port access or
// pause (TrellicToolUefi): starts that end before the flash run (usage, a
// missing file, a failed load) then touch no port, so they neither need
// EC_PORTS nor load, save or talk to the machine behind it. It ends once,
// with finish_with.
#include <stdint.h>

#include <memory>
#include <string>

#include "ec/clock.h"
#include "ec/ports.h"
#include "platform/host/ports/platform.h"

namespace platform::host {

class ProgramPlatform final : public ec::Ports, public ec::Clock {
 public:
  // `program` names the program in the line of a backend that cannot be
  // opened at a first access.
  explicit ProgramPlatform(const char* program) : program_(program) {}

  // Opens the backend now (once); false with `error` when it cannot be.
  [[nodiscard]] bool open(std::string& error);
  bool is_open() const { return platform_ != nullptr; }

  uint8_t read(uint16_t port) override { return opened().ports().read(port); }
  void write(uint16_t port, uint8_t value) override { opened().ports().write(port, value); }
  void pause_us(uint32_t microseconds) override { opened().clock().pause_us(microseconds); }
  uint64_t now_us() override { return opened().clock().now_us(); }

  // ResetSystem: the machine powers off (never this host). Opens the
  // backend if nothing has yet.
  void power_off() { opened().power_off(); }

  // Ends the session if one was opened and gives the exit code to use: the
  // one given, or platform::host::EXIT_PORTS_FAILED when the session did not end
  // cleanly (the failure is printed).
  [[nodiscard]] int finish_with(int exit_code);

 private:
  // Opens the backend on first use; a backend that cannot be opened ends
  // the process with one line on stderr and platform::host::EXIT_PORTS_FAILED.
  platform::host::Platform& opened();

  const char* program_;
  std::unique_ptr<platform::host::Platform> platform_;
};

}  // namespace platform::host
