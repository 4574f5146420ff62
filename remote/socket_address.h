#pragma once
// A socket address of the remote protocol: unix:PATH or tcp:HOST:PORT, for
// a program's remote ports and for the address ecsim serve listens on.
#include <stdint.h>

#include <string>
#include <string_view>

namespace remote {

// What kind of socket an address names, for the socket layer.
enum class SocketFamily { none, unix_path, tcp };

struct SocketAddress {
  std::string
      path;  // unix: the socket path (a port address's sim: and trace: keep theirs here too)
  std::string host;   // tcp only, without brackets
  uint16_t port = 0;  // tcp only
  SocketFamily socket = SocketFamily::none;
  // The address as given, for messages.
  std::string text;
};

// What follows "unix:"; on failure `reason` says what is wrong.
[[nodiscard]] bool parse_unix_address(std::string_view path, SocketAddress& out,
                                      std::string& reason);
// What follows "tcp:": "HOST:PORT" or "[v6-address]:PORT". Port 0 (any
// free port) only where a listener asks for it.
[[nodiscard]] bool parse_tcp_address(std::string_view rest, SocketAddress& out, std::string& reason,
                                     bool allow_port_zero);

}  // namespace remote
