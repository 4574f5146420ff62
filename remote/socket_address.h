#pragma once
// The socket rows of the backend table: unix:PATH and tcp:HOST:PORT, for a
// program's remote ports and for the address ecsim serve listens on.
#include <string>
#include <string_view>

#include "platform/host/ports/ports_address.h"

namespace platform::host {

bool parse_unix_address(std::string_view path, PortsAddress& out, std::string& reason,
                        const AddressRules& rules);
// "HOST:PORT" or "[v6-address]:PORT".
bool parse_tcp_address(std::string_view rest, PortsAddress& out, std::string& reason,
                       const AddressRules& rules);

}  // namespace platform::host
