// Storage for the image handle and system table handed to efi_main. Plain
// pointers, constant-initialised: nothing here needs a global constructor.
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {
namespace {
EFI_HANDLE g_image = nullptr;
EFI_SYSTEM_TABLE* g_table = nullptr;
}  // namespace

void remember(EFI_HANDLE image, EFI_SYSTEM_TABLE* table) {
  g_image = image;
  g_table = table;
}
EFI_HANDLE image_handle() {
  return g_image;
}
EFI_SYSTEM_TABLE* system_table() {
  return g_table;
}
EFI_BOOT_SERVICES* boot_services() {
  return g_table->BootServices;
}
EFI_RUNTIME_SERVICES* runtime_services() {
  return g_table->RuntimeServices;
}

}  // namespace platform::uefi
