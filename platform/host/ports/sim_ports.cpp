#include "platform/host/ports/sim_ports.h"

namespace host {

// Replaced by the simulator-backed implementation once sim/ is in the tree.
std::unique_ptr<SimPorts> SimPorts::open(const PortsAddress& address, std::string& error) {
  error = address.text + ": this build has no in-process simulator";
  return nullptr;
}

}  // namespace host
