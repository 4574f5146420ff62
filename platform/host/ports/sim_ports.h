#pragma once
// The in-process simulated notebook as a port backend (EC_PORTS=sim:DIR):
// the machine is held (sim::MachineLock: no other user until the last
// save), loaded from DIR and saved back when the session ends: at finish(),
// which the platform calls at the program's end, from its exit handler or
// on an interrupt, and on power-off. Pauses advance the machine's modelled
// time and never sleep; the clock reads the modelled time, so bounded waits
// on a stuck bit end quickly and the same way every run.
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

// The backend table's sim row: DIR must not be empty.
[[nodiscard]] bool parse_sim_address(std::string_view dir, PortsAddress& out, std::string& reason,
                                     const AddressRules& rules);

// Holds and loads the machine; null with `error` when DIR is not a
// machine or another user holds it.
std::unique_ptr<PortBackend> open_sim_ports(const PortsAddress& address, std::string& error);

}  // namespace platform::host
