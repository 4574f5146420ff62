#pragma once
// A wrapping backend (EC_PORTS=trace:FILE:ADDRESS): the backend at ADDRESS,
// with every access, pause and power-off appended to FILE, one line each:
//   R pppp = vv   a read of port pppp that gave vv
//   W pppp vv     a write of vv to port pppp
//   S n           a pause of n microseconds
//   P             a power-off request
// (hex as in the remote protocol). How the file is written, and how the
// session ends, is every wrapper's (wrapping_ports.h).
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

// "FILE:ADDRESS"; FILE takes no ':'.
[[nodiscard]] bool parse_trace_address(std::string_view argument, PortsAddress& out,
                                       std::string& reason, const AddressRules& rules);

// Opens FILE for appending, then the inner backend.
std::unique_ptr<PortBackend> open_trace_ports(const PortsAddress& address, std::string& error);

}  // namespace platform::host
