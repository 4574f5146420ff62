/*
 * Holds the tool's Windows state around a PortContext owned by the caller. load_port_driver stores
 * the module handle in that record, and ports_ looks up its exports through the same record at
 * each access. Port access therefore needs a successful load before it and must end before
 * release_port_driver.
 */
#pragma once
// TrellicTool's system services on Windows: the named mutex, the console,
// the shutdown privilege, the port driver library and the power-off.
#include <windows.h>

#include "platform/windows/trellictool/driver_ports.h"
#include "platform/windows/trellictool/windows_clock.h"
#include "platform/windows/trellictool/windows_console.h"
#include "trellictool/tool_services.h"

namespace platform::windows {

class WindowsServices final : public trellictool::ToolServices {
 public:
  explicit WindowsServices(PortContext& context) : context_(context), ports_(context) {}

  bool create_instance_mutex() override;
  void close_instance_mutex() override;
  void set_console_title(const char* title) override;
  bool enable_shutdown_privilege() override;
  bool load_port_driver(std::string& detail) override;
  trellictool::DriverCheck is_driver_open() override;
  void release_port_driver() override;
  ec::Ports& ports() override { return ports_; }
  ec::Clock& clock() override { return clock_; }
  ec::Console& console() override { return windows_console(); }
  void pause_prompt() override;
  void power_off() override;

 private:
  PortContext& context_;
  DriverPorts ports_;
  WindowsClock clock_;
  // Null unless this process created the mutex; a name already taken leaves it null, and closing
  // then does nothing.
  HANDLE mutex_ = nullptr;
};

}  // namespace platform::windows
