// TrellicToolUefi.efi: the flash tool on the processor's port instructions,
// the Stall clock and the firmware console.
#include "platform/uefi/support/conout_console.h"
#include "platform/uefi/support/io_ports.h"
#include "platform/uefi/support/program_entry.h"
#include "platform/uefi/support/tsc_clock.h"
#include "platform/uefi/trellictool_uefi/uefi_firmware.h"
#include "trellictool_uefi/shell_app_main.h"

namespace {
constinit platform::uefi::UefiFirmware g_firmware;
constinit platform::uefi::IoPorts g_ports;
}  // namespace

uint64_t uefi_program_main(const platform::uefi::ShellArguments& arguments) {
  const trellictool_uefi::ToolServices services{g_firmware, g_ports, platform::uefi::clock(),
                                                platform::uefi::console()};
  return trellictool_uefi::start_tool(arguments.found, arguments.argc, arguments.argv, services)
      .code();
}
