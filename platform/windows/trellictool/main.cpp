// TrellicTool.exe: rewrites the EC firmware through the port driver library.
// Command-line arguments are ignored.
#include "platform/windows/trellictool/driver_binding.h"
#include "platform/windows/trellictool/windows_services.h"
#include "trellictool/trellic_tool.h"

namespace {

// Program-wide state with static lifetime, created before main runs.
win_trellictool::PortContext port_context;
uint32_t flash_image[wintool::FLASH_IMAGE_ENTRIES];

}  // namespace

int main() {
  win_trellictool::WindowsServices services(port_context);
  wintool::ToolState state{port_context.ports, wintool::FlashImage(flash_image), 1};
  return wintool::trellic_main(services, state);
}
