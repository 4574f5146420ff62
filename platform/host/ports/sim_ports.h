#pragma once
// The in-process simulated notebook as a port backend (EC_PORTS=sim:DIR):
// the machine is held (sim::MachineLock: no other user until the last
// save), loaded from DIR and saved back when the session ends:
// at finish(), on power-off, when the backend is destroyed, or from the exit
// handler when the program ends through exit(). Pauses advance the machine's
// modelled time and never sleep; the clock reads the modelled time, so
// bounded waits on a stuck bit end quickly and the same way every run.
#include <memory>
#include <string>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

class SimPorts : public PortBackend {
 public:
  // Holds and loads the machine; null with `error` when DIR is not a
  // machine or another user holds it.
  static std::unique_ptr<SimPorts> open(const PortsAddress& address, std::string& error);
};

}  // namespace platform::host
