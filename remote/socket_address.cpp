/*
 * Checks what follows the scheme of a socket address and stores its parts, without resolving a
 * name or opening a socket. Both parsers write to `out` only after the last check, so a refusal
 * leaves it unchanged; the `text` field, which later messages quote, is left to the caller.
 */
#include "remote/socket_address.h"

#include <stdint.h>
#include <sys/un.h>

namespace remote {

bool parse_unix_address(std::string_view path, SocketAddress& out, std::string& reason) {
  if (path.empty()) {
    reason = "the socket path is empty";
    return false;
  }
  // The equal case is refused too, because sun_path needs one byte for the terminating NUL.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    reason = "the socket path is longer than " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
             " bytes";
    return false;
  }
  out.socket = SocketFamily::unix_path;
  out.path = std::string(path);
  return true;
}

bool parse_tcp_address(std::string_view rest, SocketAddress& out, std::string& reason,
                       bool allow_port_zero) {
  std::string_view host_part, port_part;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    // The size test comes before the index, so "[::1]" alone is refused without reading past its
    // end. In "[::1]:80" the bracket is at 4, giving the host "::1" and the port "80".
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      reason = "expected tcp:[ADDRESS]:PORT";
      return false;
    }
    host_part = rest.substr(1, close - 1);
    port_part = rest.substr(close + 2);
  } else {
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      reason = "expected tcp:HOST:PORT";
      return false;
    }
    host_part = rest.substr(0, colon);
    port_part = rest.substr(colon + 1);
    // The split was at the last colon, so "::1:80" leaves "::1" here; without brackets it is
    // unclear where the address ends.
    if (host_part.find(':') != std::string_view::npos) {
      reason = "an IPv6 address must be written in brackets, tcp:[ADDRESS]:PORT";
      return false;
    }
  }
  if (host_part.empty()) {
    reason = "the host is empty";
    return false;
  }
  // Five digits make at most 99999, so the sum below cannot overflow before its range test.
  if (port_part.empty() || port_part.size() > 5) {
    reason = "the port must be a decimal number from 1 to 65535";
    return false;
  }
  uint32_t port = 0;
  for (char c : port_part) {
    if (c < '0' || c > '9') {
      reason = "the port must be a decimal number from 1 to 65535";
      return false;
    }
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port > 65535 || (port == 0 && !allow_port_zero)) {
    reason = "the port must be a decimal number from 1 to 65535";
    return false;
  }
  out.socket = SocketFamily::tcp;
  out.host = std::string(host_part);
  out.port = static_cast<uint16_t>(port);
  return true;
}

}  // namespace remote
