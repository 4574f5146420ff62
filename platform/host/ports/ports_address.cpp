/*
 * Turns the text of a port address into a PortsAddress, or into a one-line error that quotes the
 * text. parse_ports_address picks the form by exact name or prefix and hands what follows "tcp:"
 * to parse_tcp; both write a short reason, which is wrapped into the full message in one place.
 * ports_address_from_env feeds it the environment variable and names that variable in the error.
 */
#include "platform/host/ports/ports_address.h"

#include <sys/un.h>

#include <cstdlib>

namespace platform::host {
namespace {

constexpr const char* kForms = "sim:DIR, unix:PATH, tcp:HOST:PORT, io or devport";

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix simply compares
  // unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool has_control_character(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
    // cast keeps UTF-8 paths acceptable.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Splits the part after "tcp:" into host and port. `out` is written only once both have passed,
// and `reason` is set on each failure.
bool parse_tcp(std::string_view rest, PortsAddress& out, std::string& reason, AddressRules rules) {
  std::string_view host_part, port_part;
  if (!rest.empty() && rest.front() == '[') {
    // For "[::1]:80" the bracket closes at index 4, so the host is the 3 characters "::1" and the
    // port starts at index 6. The length is tested before the character after the bracket is read.
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      reason = "expected tcp:[ADDRESS]:PORT";
      return false;
    }
    host_part = rest.substr(1, close - 1);
    port_part = rest.substr(close + 2);
  } else {
    // The last colon separates the port. An unbracketed "::1:80" gives the host "::1", which still
    // holds a colon and is refused below, since its port would be ambiguous.
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      reason = "expected tcp:HOST:PORT";
      return false;
    }
    host_part = rest.substr(0, colon);
    port_part = rest.substr(colon + 1);
    if (host_part.find(':') != std::string_view::npos) {
      reason = "an IPv6 address must be written in brackets, tcp:[ADDRESS]:PORT";
      return false;
    }
  }
  if (host_part.empty()) {
    reason = "the host is empty";
    return false;
  }
  // At most five digits, so the largest value is 99999 and the 32-bit sum below cannot overflow
  // before the range check. Leading zeros are accepted: "00080" is port 80.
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
  if (port > 65535 || (port == 0 && !rules.allow_port_zero)) {
    reason = "the port must be a decimal number from 1 to 65535";
    return false;
  }
  out.kind = PortsKind::tcp;
  out.host = std::string(host_part);
  out.port = static_cast<uint16_t>(port);
  return true;
}

// The address as given, control characters shown as \xNN so that an error
// stays one line.
std::string shown(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

bool parse_ports_address(std::string_view text, PortsAddress& out, std::string& error,
                         AddressRules rules) {
  // Filled in locally and moved to `out` at the end, so a failed parse leaves the caller's address
  // as it was.
  PortsAddress result;
  result.text = std::string(text);
  std::string reason;
  bool ok = false;
  // Tested before the forms are told apart, so no accepted path or host holds a newline or an
  // embedded null.
  if (has_control_character(text)) {
    reason = "it contains a control character";
  } else if (rules.allow_sim && (text == "io" || text == "devport")) {
    // The real ports: only by their exact names, never by default.
    result.kind = text == "io" ? PortsKind::io : PortsKind::devport;
    ok = true;
  } else if (starts_with(text, "sim:")) {
    if (!rules.allow_sim) {
      reason = "a simulated machine cannot be listened on; expected unix:PATH or tcp:HOST:PORT";
    } else if (text.size() == 4) {
      reason = "the machine directory is empty";
    } else {
      result.kind = PortsKind::sim;
      result.path = std::string(text.substr(4));
      ok = true;
    }
  } else if (starts_with(text, "unix:")) {
    std::string_view path = text.substr(5);
    if (path.empty()) {
      reason = "the socket path is empty";
    } else if (path.size() >= sizeof(sockaddr_un::sun_path)) {
      reason = "the socket path is longer than " +
               std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes";
    } else {
      result.kind = PortsKind::unix_socket;
      result.path = std::string(path);
      ok = true;
    }
  } else if (starts_with(text, "tcp:")) {
    ok = parse_tcp(text.substr(4), result, reason, rules);
  } else {
    // With allow_sim off, "io" and "devport" end up here too, and the message lists only the two
    // socket forms.
    reason = rules.allow_sim ? std::string("expected ") + kForms
                             : std::string("expected unix:PATH or tcp:HOST:PORT");
  }
  if (!ok) {
    error = "bad port address \"" + shown(text) + "\": " + reason;
    return false;
  }
  out = std::move(result);
  return true;
}

bool ports_address_from_env(PortsAddress& out, std::string& error) {
  const char* value = std::getenv("EC_PORTS");
  if (value == nullptr || value[0] == '\0') {
    error = std::string("EC_PORTS is not set; set it to ") + kForms +
            " to choose the machine whose ports this program uses";
    return false;
  }
  if (!parse_ports_address(value, out, error)) {
    error = "EC_PORTS: " + error;
    return false;
  }
  return true;
}

}  // namespace platform::host
