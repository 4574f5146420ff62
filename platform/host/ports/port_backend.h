#pragma once
// A host program's ports: the EC library's ec::Ports plus what a host build
// needs around it. The machine behind it is always a simulated or remote
// one; power-off and pauses go to that machine, never to the real host.
#include <stdint.h>

#include <string>

#include "ec/clock.h"
#include "ec/ports.h"

namespace platform::host {

class PortBackend : public ec::Ports {
 public:
  virtual ~PortBackend() = default;

  // The program paused `microseconds`: the simulated machine's time moves
  // on, a remote server is told with "S n".
  virtual void pause(uint32_t microseconds) = 0;

  // The program asked for a power-off: the simulated machine powers off
  // (and is saved), a remote server is told with "P".
  virtual void power_off() = 0;

  // The clock that goes with these ports (simulated time for sim:, a real
  // monotonic clock for remote backends).
  virtual ec::Clock& clock() = 0;

  // Ends the session: flushes what is pending and saves the machine. Safe to
  // call more than once; false with `error` when the session did not end
  // cleanly (state not saved, connection lost).
  virtual bool finish(std::string& error) = 0;

  // The address the backend was opened with, e.g. "sim:/tmp/m", for messages.
  virtual const std::string& name() const = 0;
};

// Exit status of a host program whose port backend failed underneath it
// (connection lost, machine state not saved). The programs' own exit values
// are all below it.
inline constexpr int EXIT_PORTS_FAILED = 74;

}  // namespace platform::host
