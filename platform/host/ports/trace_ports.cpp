/*
 * Turns what a wrapped backend is asked to do into text. The base class passes the call on and
 * picks the matching note method, which only appends to the buffer it is handed; when that buffer
 * reaches the file is the base's affair.
 */
#include "platform/host/ports/trace_ports.h"

#include <cstdio>

#include "platform/host/ports/wrapping_ports.h"
#include "remote/remote_protocol.h"

namespace platform::host {
namespace {

constexpr const char* kRecord = "trace";

// The remote protocol's lines, and reads with the value they gave.
class TracePorts final : public WrappingPorts {
 public:
  using WrappingPorts::WrappingPorts;

 private:
  void note_read(std::string& out, uint16_t port, uint8_t value) override {
    char line[24];
    // Port 0x66 giving 0x5a becomes "R 0066 = 5a" and a newline: 12 characters and the terminator,
    // well inside the 24 bytes.
    std::snprintf(line, sizeof line, "R %04x = %02x\n", port, value);
    out += line;
  }
  void note_write(std::string& out, uint16_t port, uint8_t value) override {
    remote::append_write(out, port, value);
  }
  void note_pause(std::string& out, uint32_t microseconds) override {
    remote::append_pause(out, microseconds);
  }
  void note_power_off(std::string& out) override { remote::append_power_off(out); }
};

}  // namespace

bool parse_trace_address(std::string_view argument, PortsAddress& out, std::string& reason,
                         const AddressRules& rules) {
  return parse_wrapping_address(argument, "trace", kRecord, out, reason, rules);
}

std::unique_ptr<PortBackend> open_trace_ports(const PortsAddress& address, std::string& error) {
  WrappedOpen opened = open_wrapped(address, kRecord, error);
  if (opened.fd < 0) return nullptr;
  return std::make_unique<TracePorts>(address, kRecord, opened.fd, std::move(opened.inner));
}

}  // namespace platform::host
