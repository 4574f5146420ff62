#include "platform/host/ports/ports_address.h"

#include <cstdlib>

#include "platform/host/ports/backend_table.h"

namespace platform::host {
namespace {

bool has_control_character(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
    // cast keeps UTF-8 paths acceptable.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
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

std::string_view PortsAddress::kind() const {
  return backend ? backend->name : "";
}

bool parse_inner_address(std::string_view text, PortsAddress& out, std::string& reason,
                         const AddressRules& rules) {
  PortsAddress result;
  result.text = std::string(text);
  const PortsBackendRow* row = find_ports_backend(text);
  if (row == nullptr) {
    reason = "expected " + ports_forms(!rules.allow_sim);
    return false;
  }
  if (!rules.allow_sim && !row->listens) {
    reason = row->not_listenable
                 ? std::string(row->not_listenable) + "; expected " + ports_forms(true)
                 : "expected " + ports_forms(true);
    return false;
  }
  const std::string_view name = row->name;
  const std::string_view argument =
      row->takes_argument ? text.substr(name.size() + 1) : std::string_view();
  result.backend = row;
  if (!row->parse(argument, result, reason, rules)) return false;
  out = std::move(result);
  return true;
}

bool parse_ports_address(std::string_view text, PortsAddress& out, std::string& error,
                         AddressRules rules) {
  std::string reason;
  const bool ok = has_control_character(text) ? (reason = "it contains a control character", false)
                                              : parse_inner_address(text, out, reason, rules);
  if (!ok) error = "bad port address \"" + shown(text) + "\": " + reason;
  return ok;
}

bool ports_address_from_env(PortsAddress& out, std::string& error) {
  const char* value = std::getenv("EC_PORTS");
  if (value == nullptr || value[0] == '\0') {
    error = "EC_PORTS is not set; set it to " + ports_forms(false) +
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
