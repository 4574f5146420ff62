#pragma once
// Powering the machine off through the runtime services.

namespace platform::uefi {

// ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, no data). The firmware does
// not come back from it; should it ever, this returns and the caller goes on.
void reset_shutdown();

}  // namespace platform::uefi
