// ResetSystem wrapper.
#include "platform/uefi/support/reset.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {

void reset_shutdown() {
  runtime_services()->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
}

}  // namespace platform::uefi
