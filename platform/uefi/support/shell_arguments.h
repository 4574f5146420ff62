#pragma once
// Reads the shell's arguments from the image handle: first the
// shell-parameters protocol, then the older shell interface.
#include "platform/uefi/support/program_entry.h"

namespace platform::uefi {

ShellArguments read_shell_arguments();

}  // namespace platform::uefi
