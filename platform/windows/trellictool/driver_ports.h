#pragma once
// The Windows tool's port record: the binding to the port driver library
// first, then every port and EC register number (ec::PortContext). Exactly
// one exists, with static lifetime; the port fields never change.
#include <windows.h>

#include <stdint.h>

#include "ec/port_context.h"
#include "ec/ports.h"

namespace platform::windows {

// The driver's exports, Windows API calling convention.
using WritePortFn = void(WINAPI*)(USHORT port, UCHAR value);
using ReadPortFn = UCHAR(WINAPI*)(USHORT port);
using DriverOpenFn = BOOL(WINAPI*)();

struct PortContext {
  WritePortFn write_port_fn = nullptr;  // last resolved
  ReadPortFn read_port_fn = nullptr;    // last resolved
  DriverOpenFn driver_open_fn = nullptr;
  HMODULE driver_module = nullptr;
  ec::PortContext ports;
};

// Port access through the driver: the export is looked up by name before
// every single access, stored in the record, then called.
class DriverPorts final : public ec::Ports {
 public:
  explicit DriverPorts(PortContext& context) : context_(context) {}
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;

 private:
  PortContext& context_;
};

}  // namespace platform::windows
