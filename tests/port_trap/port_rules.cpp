/*
 * Keeps two sets of ports, those on the list and those granted at run time, and answers a refusal
 * as text, empty when the access may proceed. An instruction has to pass both sets, while the
 * listed check alone looks only at the first.
 */
#include "port_rules.h"

#include <cstdio>

namespace port_trap {

namespace {

constexpr uint16_t kProgramPorts[] = {0x21, 0x2E,  0x2F,  0x4E,  0x4F,  0x60,  0x64, 0x62,
                                      0x66, 0x202, 0x206, 0x300, 0x301, 0x302, 0x303};

std::string port_text(uint16_t port) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", port);
  return text;
}

}  // namespace

PortRules::PortRules() {
  for (const uint16_t port : kProgramPorts) listed_.set(port);
}

// The first test catches a sum that wraps past 64 bits. From 0x3FF a count of 1 ends at 0x400 and
// passes; a count of 2 is refused and changes no grant.
bool PortRules::ioperm(uint64_t from, uint64_t count, bool on, std::string& error) {
  // The kernel's own limit: the I/O bitmap covers ports 0 to 0x3FF.
  if (from + count < from || from + count > 0x400) {
    error = "ioperm(" + port_text(static_cast<uint16_t>(from)) + ", " + std::to_string(count) +
            ") reaches past port 0x3FF, which the kernel refuses";
    return false;
  }
  for (uint64_t port = from; port < from + count; ++port) granted_.set(port, on);
  return true;
}

std::string PortRules::listed_refusal(uint16_t port) const {
  if (listed_.test(port)) return "";
  return "port " + port_text(port) + " is not one of the programs' ports";
}

std::string PortRules::instruction_refusal(uint16_t port) const {
  // Tested first, so a port neither granted nor listed is reported as ungranted.
  if (!all_granted_ && !granted_.test(port)) {
    return "port " + port_text(port) + " was never granted with ioperm (a real machine faults)";
  }
  return listed_refusal(port);
}

}  // namespace port_trap
