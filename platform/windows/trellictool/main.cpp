// TrellicTool.exe: rewrites the EC firmware through the port driver library.
// Command-line arguments are ignored.
#include "platform/windows/trellictool/driver_ports.h"
#include "platform/windows/trellictool/windows_services.h"
#include "trellictool/trellic_tool.h"

namespace {

// Program-wide state with static lifetime, created before main runs.
platform::windows::PortContext port_context;
uint32_t flash_image[trellictool::FLASH_IMAGE_ENTRIES];

}  // namespace

int main() {
  platform::windows::WindowsServices services(port_context);
  trellictool::ToolState state{port_context.ports, trellictool::FlashImage(flash_image), 1};
  return trellictool::trellic_main(services, state);
}
