// TrellicToolUefi.efi: the flash tool on the processor's port instructions,
// the Stall clock and the firmware console.
#include "platform/uefi/support/conout_console.h"
#include "platform/uefi/support/io_ports.h"
#include "platform/uefi/support/program_entry.h"
#include "platform/uefi/support/tsc_clock.h"
#include "platform/uefi/trellictool_uefi/uefi_firmware.h"
#include "trellictool_uefi/shell_app_main.h"

namespace {
constinit trellictool::UefiFirmware g_firmware;
}  // namespace

uint64_t uefi_program_main(const uefi::ShellArguments& arguments) {
  const uefitool::ToolServices services{g_firmware, uefi::io_ports(), uefi::clock(),
                                        uefi::console()};
  return uefitool::start_tool(arguments.found, arguments.argc, arguments.argv, services);
}
