#pragma once
// Where a host program's ports are: the value of EC_PORTS, or the address
// `ecsim serve --listen` listens on. The forms are the rows of the backend
// table (backend_table.cpp):
//   sim:DIR           the simulated machine in DIR, in this process
//   unix:PATH         a port server on a unix socket
//   tcp:HOST:PORT     a port server over TCP (HOST may be [v6-address])
//   io                this machine's real ports through ioperm (Linux, x86)
//   devport           this machine's real ports through /dev/port
//   trace:FILE:ADDR   the backend at ADDR, each access appended to FILE
#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>

#include "remote/socket_address.h"

namespace platform::host {

struct PortsBackendRow;

// path: sim: the machine directory; unix: the socket path; trace: the file.
// host, port: tcp only. socket: the socket family of unix: and tcp:, for
// the remote protocol's sockets. text: the address as given.
struct PortsAddress : remote::SocketAddress {
  const PortsBackendRow* backend = nullptr;  // the table row it was parsed by
  // A wrapping backend's inner address (trace:FILE:ADDR holds ADDR).
  std::shared_ptr<const PortsAddress> inner;

  // The row's name ("sim", "unix", "trace"), "" before a parse.
  std::string_view kind() const;
};

struct AddressRules {
  bool allow_sim = true;         // false: only what ecsim serve listens on (unix:, tcp:)
  bool allow_port_zero = false;  // a listener may ask for any free port
  int wrapped = 0;               // wrapping backends around the address being parsed
};

// Wrappers nest at most this deep (trace:A:trace:B:sim:DIR is two).
inline constexpr int kMaxWrappers = 4;

// Parses `text`; on failure `error` is one line saying what is wrong.
[[nodiscard]] bool parse_ports_address(std::string_view text, PortsAddress& out, std::string& error,
                                       AddressRules rules = {});

// For a wrapping backend's parse: its inner address, with `reason` (the
// part after "bad port address ...: ") on failure.
[[nodiscard]] bool parse_inner_address(std::string_view text, PortsAddress& out,
                                       std::string& reason, const AddressRules& rules);

// Reads EC_PORTS. An unset, empty or malformed value is an error: host
// programs never fall back to a default.
[[nodiscard]] bool ports_address_from_env(PortsAddress& out, std::string& error);

}  // namespace platform::host
