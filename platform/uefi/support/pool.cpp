// AllocatePool / FreePool of the boot services.
#include "platform/uefi/support/pool.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {

void* pool_allocate_zeroed(size_t size) {
  if (size == 0) size = 1;
  void* block = nullptr;
  EFI_BOOT_SERVICES* services = boot_services();
  if (EFI_ERROR(services->AllocatePool(EfiBootServicesData, size, &block)) || block == nullptr) {
    return nullptr;
  }
  services->SetMem(block, size, 0);
  return block;
}

void pool_free(void* block) {
  if (block != nullptr) boot_services()->FreePool(block);
}

}  // namespace platform::uefi
