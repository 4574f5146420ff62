// The image entry called by gnu-efi's crt0 after it has relocated the image.
// Not EFIAPI: this crt0 calls efi_main with the System V convention.
#include "platform/uefi/support/firmware_calls.h"
#include "platform/uefi/support/program_entry.h"
#include "platform/uefi/support/shell_arguments.h"
#include "platform/uefi/support/std_files.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

extern "C" EFI_STATUS efi_main(EFI_HANDLE image, EFI_SYSTEM_TABLE* table) {
  platform::uefi::remember(image, table);
  // A flash run must not be cut short by the boot manager's watchdog, which
  // would reset the machine with the flash half written.
  table->BootServices->SetWatchdogTimer(0, 0, 0, nullptr);
  platform::uefi::set_shell_locator(&platform::uefi::locate_shell_protocol,
                                    &platform::uefi::pool_free);
  return uefi_program_main(platform::uefi::read_shell_arguments());
}
