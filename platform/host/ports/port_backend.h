#pragma once
// A host program's ports: the EC library's ec::Ports plus what a host build
// needs around it. Power-off goes to the simulated or remote machine, never
// to this host. Pauses are the clock's (clock().pause_us), the one way to
// pause. How a session ends (at exit, on an interrupt) is the platform's:
// a backend only says how to finish it.
#include <stdint.h>

#include <string>

#include "ec/clock.h"
#include "ec/ports.h"
#include "platform/host/ports/machine_facts.h"

namespace platform::host {

class PortBackend : public ec::Ports {
 public:
  virtual ~PortBackend() = default;

  // The program asked for a power-off: the simulated machine powers off
  // (and is saved), a remote server is told with "P". False with `error`
  // when the session is lost (the machine could not be saved): the platform
  // then ends the program with EXIT_PORTS_FAILED.
  [[nodiscard]] virtual bool power_off(std::string& error) = 0;

  // The clock that goes with these ports: simulated time for sim: (a pause
  // moves the machine's time on), a real monotonic clock otherwise (a pause
  // sleeps; a remote server is also told with "S n").
  virtual ec::Clock& clock() = 0;

  // Ends the session: flushes what is pending and saves the machine. Safe to
  // call more than once; false with `error` when the session did not end
  // cleanly (state not saved, connection lost).
  [[nodiscard]] virtual bool finish(std::string& error) = 0;

  // What SIGINT, SIGTERM or SIGHUP does during a session. Null (the
  // default): the signal ends the program with 128 + the signal, its
  // session not finished (the run's record is written). Otherwise the platform
  // finishes the session between two accesses and ends the program with
  // 128 + the signal and the line "NAME: SIGINT received; <note>".
  virtual const char* interrupt_note() const { return nullptr; }

  // A real EC must not be left in flash mode by any of them: for such
  // a backend the platform holds the signals from the flash-mode entry
  // command to the exit command on the EC's command port.
  virtual bool drives_real_ec() const { return false; }

  // Which machine this is, for the run's record (machine_facts.h): nothing
  // by default (a served machine is known to its server only).
  virtual MachineFacts machine_facts() const { return {}; }

  // The simulated machine behind the ports (sim:), for its timing model;
  // null for every other backend.
  virtual const sim::Machine* simulated_machine() const { return nullptr; }

  // The address the backend was opened with, e.g. "sim:/tmp/m", for messages.
  virtual const std::string& name() const = 0;
};

// Exit status of a host program whose port backend failed underneath it
// (connection lost, machine state not saved). The programs' own exit values
// are all below it.
inline constexpr int EXIT_PORTS_FAILED = 74;

}  // namespace platform::host
