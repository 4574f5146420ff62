#include <stdio.h>
#include <stdlib.h>

#include "platform/windows/trellictool/driver_ports.h"
#include "platform/windows/trellictool/windows_console.h"
#include "trellictool/trellic_tool.h"

namespace platform::windows {
namespace {

// A driver library that lost a port export cannot be used: stop with the
// driver message rather than call through a null entry point, and with the
// status of every other stop (the run may have begun: it did not pass).
[[noreturn]] void export_missing() {
  WindowsConsole& console = windows_console();
  console.set_attribute(ec::ATTR_LIGHT_RED);
  fputs("Load inpout DLL fail Please check DLL\n", stdout);
  fflush(stdout);
  system("pause");
  exit(trellictool::EXIT_STOPPED);
}

template <typename Fn>
Fn lookup(HMODULE module, const char* name) {
  FARPROC found = module != nullptr ? GetProcAddress(module, name) : nullptr;
  if (found == nullptr) export_missing();
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
}

}  // namespace

uint8_t DriverPorts::read(uint16_t port) {
  context_.read_port_fn = lookup<ReadPortFn>(context_.driver_module, "DlPortReadPortUchar");
  return context_.read_port_fn(port);
}

void DriverPorts::write(uint16_t port, uint8_t value) {
  context_.write_port_fn = lookup<WritePortFn>(context_.driver_module, "DlPortWritePortUchar");
  context_.write_port_fn(port, value);
}

}  // namespace platform::windows
