// dist/host/ecsim: the simulated notebook on the command line (ecsim/),
// with its version line and the host's port addresses for `serve --listen`.
#include <string>

#include "ecsim/command_line.h"
#include "platform/host/ecsim/about.h"
#include "platform/host/ports/ports_address.h"

namespace {

// A listener takes the socket forms alone (unix:, tcp:), port 0 included.
bool parse_listen(const std::string& text, remote::SocketAddress& out, std::string& error) {
  platform::host::PortsAddress address;
  if (!platform::host::parse_ports_address(text, address, error,
                                           {.allow_sim = false, .allow_port_zero = true})) {
    return false;
  }
  out = address;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return ecsim::run_command_line(argc, argv, {platform::host::ecsim_version_line(), parse_listen});
}
