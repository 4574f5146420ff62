#pragma once
// The firmware's tables as efi_main received them. Internal to the UEFI
// layer: it includes efi.h, whose status macros share names with the EC
// library's constants, so a source file includes project headers first and
// this header last, and no header that programs include pulls it in.
extern "C" {
#include <efi.h>
}

namespace platform::uefi {

void remember(EFI_HANDLE image, EFI_SYSTEM_TABLE* table);
EFI_HANDLE image_handle();
EFI_SYSTEM_TABLE* system_table();
EFI_BOOT_SERVICES* boot_services();
EFI_RUNTIME_SERVICES* runtime_services();

}  // namespace platform::uefi
