// AllocatePool / FreePool, ResetSystem and LocateProtocol (see firmware_calls.h).
#include "platform/uefi/support/firmware_calls.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {

void* pool_allocate_zeroed(size_t size) {
  // Raised to 1 so that null keeps its one meaning, failure.
  if (size == 0) size = 1;
  void* block = nullptr;
  EFI_BOOT_SERVICES* services = boot_services();
  if (EFI_ERROR(services->AllocatePool(EfiBootServicesData, size, &block)) || block == nullptr) {
    return nullptr;
  }
  // AllocatePool leaves old contents in the block, and callers count on zeros.
  services->SetMem(block, size, 0);
  return block;
}

void pool_free(void* block) {
  if (block != nullptr) boot_services()->FreePool(block);
}

void reset_shutdown() {
  runtime_services()->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
}

ShellProtocol* locate_shell_protocol() {
  EFI_GUID id;
  static_assert(sizeof(id) == sizeof(SHELL_PROTOCOL_GUID));
  // Guid and EFI_GUID are separate types with the same layout, so the bytes are copied rather than
  // the pointer cast; the assertion guards the size.
  __builtin_memcpy(&id, &SHELL_PROTOCOL_GUID, sizeof(id));
  void* interface = nullptr;
  // With no registration key the firmware gives the first instance it finds.
  EFI_STATUS status = boot_services()->LocateProtocol(&id, nullptr, &interface);
  return EFI_ERROR(status) ? nullptr : static_cast<ShellProtocol*>(interface);
}

}  // namespace platform::uefi
