#pragma once
// The real I/O ports of the Linux machine the program runs on, chosen only
// by an explicit EC_PORTS=io or EC_PORTS=devport (never a default):
//   io       ioperm(2) and the in/out instructions (x86 only); permission is
//            asked for the ports the programs use, one at a time, and for
//            any other port only when the program first touches it;
//   devport  pread/pwrite of one byte at offset PORT in /dev/port.
// Both need root or CAP_SYS_RAWIO, and a kernel that is not locked down.
// Opening checks the privilege before any port is touched and says in one
// line what is missing. Pauses sleep; the clock is CLOCK_MONOTONIC; a
// power-off request is refused (this host is never switched off); the
// platform holds SIGINT, SIGTERM and SIGHUP while the EC is in flash mode.
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

// The ports the three programs use, granted when EC_PORTS=io is opened.
// Null-terminated.
extern const uint16_t kProgramPorts[];

// The backend table's io and devport rows: the privilege is checked before
// the ports are opened.
[[nodiscard]] bool parse_direct_address(std::string_view argument, PortsAddress& out,
                                        std::string& reason, const AddressRules& rules);
std::unique_ptr<PortBackend> open_io_backend(const PortsAddress& address, std::string& error);
std::unique_ptr<PortBackend> open_devport_backend(const PortsAddress& address, std::string& error);

std::unique_ptr<PortBackend> open_io_ports(std::string& error);

// `device` is /dev/port for the programs; tests hand in a stand-in file
// whose byte at offset N stands for port N.
std::unique_ptr<PortBackend> open_devport(const std::string& device, std::string& error);

// Whether this process may reach the ports at all (root or CAP_SYS_RAWIO);
// else `error` says what is missing. Checked before a backend is opened.
[[nodiscard]] bool port_privilege(const char* backend, std::string& error);

// What stops this process from reaching the ports, as the end of a
// sentence ("run it as root or with CAP_SYS_RAWIO", "the kernel is locked
// down (integrity)"), from the failing call's errno.
std::string missing_privilege(int error_number);

}  // namespace platform::host
