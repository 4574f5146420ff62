// LocateProtocol for the shell protocol.
#include "platform/uefi/support/shell_locate.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {

ShellProtocol* locate_shell_protocol() {
  EFI_GUID id;
  static_assert(sizeof(id) == sizeof(SHELL_PROTOCOL_GUID));
  __builtin_memcpy(&id, &SHELL_PROTOCOL_GUID, sizeof(id));
  void* interface = nullptr;
  EFI_STATUS status = boot_services()->LocateProtocol(&id, nullptr, &interface);
  return EFI_ERROR(status) ? nullptr : static_cast<ShellProtocol*>(interface);
}

}  // namespace platform::uefi
