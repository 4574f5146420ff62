// Shell arguments from the protocols on our own image handle.
#include "platform/uefi/support/shell_arguments.h"

#include "platform/uefi/support/shell_protocol.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {
namespace {

// Asks our own image handle, so remember() must have stored it first. Any error, such as a
// protocol that is not installed, becomes null.
void* protocol_on_image(const Guid& guid) {
  void* interface = nullptr;
  EFI_GUID id;
  static_assert(sizeof(id) == sizeof(guid));
  __builtin_memcpy(&id, &guid, sizeof(id));
  EFI_STATUS status = boot_services()->HandleProtocol(image_handle(), &id, &interface);
  return EFI_ERROR(status) ? nullptr : interface;
}

}  // namespace

ShellArguments read_shell_arguments() {
  // A shell that offers both protocols is read through this one; the older interface is the
  // fallback.
  if (auto* parameters = static_cast<ShellParametersProtocol*>(
          protocol_on_image(SHELL_PARAMETERS_PROTOCOL_GUID))) {
    // Argv is passed on without a copy: the strings still belong to the shell and must not be
    // freed here.
    return {true, static_cast<int>(parameters->Argc), parameters->Argv};
  }
  if (auto* shell = static_cast<ShellInterface*>(protocol_on_image(SHELL_INTERFACE_GUID))) {
    return {true, static_cast<int>(shell->Argc), shell->Argv};
  }
  return {false, 0, nullptr};
}

}  // namespace platform::uefi
