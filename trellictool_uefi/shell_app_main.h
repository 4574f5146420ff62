#pragma once
// The flash tool's entry: argument check, image load, the 96 KB flash run,
// then power-off after a verify that passed.
#include "ec/efi_status.h"
#include "trellictool_uefi/tool_services.h"

namespace trellictool_uefi {

// argv[0] is the name the tool was started under, argv[1] the image file;
// further arguments are ignored. The result is the image's exit status in
// the shell: EFI_INVALID_PARAMETER (no file named), EFI_NOT_FOUND (the file
// cannot be opened), the load's status, EFI_TIMEOUT (a wait ran out: the EC
// never confirmed flash mode, the flash untouched, or it stopped answering),
// or EFI_CRC_ERROR after a failed verify (the machine stays on).
// After a verify that passed the machine is powered off and, on firmware,
// nothing returns.
ec::EfiStatus ShellAppMain(int argc, char16_t** argv, const ToolServices& services);

// What the platform entry calls: `shell_found` is false when neither shell
// parameter protocol is on the image handle. Then one line is printed and
// the result is EFI_UNSUPPORTED, with no port touched.
ec::EfiStatus start_tool(bool shell_found, int argc, char16_t** argv, const ToolServices& services);

}  // namespace trellictool_uefi
