// ResetSystem wrapper.
#include "platform/uefi/support/reset.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace uefi {

void reset_shutdown() {
  firmware::runtime_services()->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
}

}  // namespace uefi
