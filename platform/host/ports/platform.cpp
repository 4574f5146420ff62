#include "platform/host/ports/platform.h"

#include <cstdio>

#include "platform/host/ports/direct_ports.h"
#include "platform/host/ports/program_run.h"
#include "platform/host/ports/remote_ports.h"
#include "platform/host/ports/sim_ports.h"

namespace platform::host {

int Platform::finish_with(int exit_code) {
  note_exit_status(exit_code);  // for the machine's record of the session
  std::string error;
  if (finish(error)) return exit_code;
  std::fprintf(stderr, "%s\n", error.c_str());
  return EXIT_PORTS_FAILED;
}

std::unique_ptr<Platform> open_platform(const PortsAddress& address, std::string& error) {
  std::unique_ptr<PortBackend> backend;
  switch (address.kind) {
    case PortsKind::sim:
      backend = SimPorts::open(address, error);
      break;
    case PortsKind::unix_socket:
    case PortsKind::tcp:
      backend = RemotePorts::connect(address, error);
      break;
    case PortsKind::io:
      if (port_privilege("io", error)) backend = open_io_ports(error);
      break;
    case PortsKind::devport:
      if (port_privilege("devport", error)) backend = open_devport("/dev/port", error);
      break;
  }
  if (!backend) return nullptr;
  return std::make_unique<Platform>(std::move(backend));
}

std::unique_ptr<Platform> open_platform_from_env(std::string& error) {
  PortsAddress address;
  if (!ports_address_from_env(address, error)) return nullptr;
  return open_platform(address, error);
}

}  // namespace platform::host
