#pragma once
// Where a host program's ports are: the value of EC_PORTS, or the address
// `ecsim serve --listen` listens on.
//   sim:DIR           the simulated machine in DIR, in this process
//   unix:PATH         a port server on a unix socket
//   tcp:HOST:PORT     a port server over TCP (HOST may be [v6-address])
//   io                this machine's real ports through ioperm (Linux, x86)
//   devport           this machine's real ports through /dev/port
#include <stdint.h>

#include <string>
#include <string_view>

namespace platform::host {

enum class PortsKind { sim, unix_socket, tcp, io, devport };

struct PortsAddress {
  PortsKind kind = PortsKind::sim;
  std::string path;   // sim: the machine directory; unix: the socket path
  std::string host;   // tcp only, without brackets
  uint16_t port = 0;  // tcp only
  // The address as given, for messages.
  std::string text;
};

struct AddressRules {
  bool allow_sim = true;         // ecsim serve listens on sockets only (no sim:, io, devport)
  bool allow_port_zero = false;  // a listener may ask for any free port
};

// Parses `text`; on failure `error` is one line saying what is wrong.
bool parse_ports_address(std::string_view text, PortsAddress& out, std::string& error,
                         AddressRules rules = {});

// Reads EC_PORTS. An unset, empty or malformed value is an error: host
// programs never fall back to a default.
bool ports_address_from_env(PortsAddress& out, std::string& error);

}  // namespace platform::host
