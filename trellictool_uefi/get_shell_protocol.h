#pragma once
// The one EFI_SHELL_PROTOCOL lookup of the tool, cached for the life of the
// image. A failed lookup leaves the cache empty, so the next call tries again.
#include "trellictool_uefi/firmware.h"

namespace trellictool_uefi {

ShellFiles* get_shell_protocol(Firmware& firmware);

// Empties the cache. The image's lifetime is the cache's, so only tests
// (which run many starts in one process) call this.
void forget_shell_protocol();

}  // namespace trellictool_uefi
