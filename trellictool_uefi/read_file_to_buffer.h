#pragma once
// Reads a whole file through the shell protocol into one zero-filled pool
// buffer as large as the file says it is.
#include <stdint.h>

#include "ec/efi_status.h"
#include "trellictool_uefi/firmware.h"

namespace trellictool_uefi {

// On success *buffer is the caller's (free it with Firmware::free_pool) and
// *size the byte count the read reported, never more than the buffer holds.
// On failure *buffer is null, *size 0, and nothing stays allocated or open:
// EFI_NOT_FOUND without a shell protocol, the shell's status when the open,
// the size query or the read fails, EFI_ACCESS_DENIED when the name is not
// a file (a directory), EFI_END_OF_FILE when the file or the read holds no
// byte, EFI_OUT_OF_RESOURCES when the pool cannot hold the file.
ec::EfiStatus read_file_to_buffer(Firmware& firmware, const char16_t* name, uint64_t* size,
                                  uint8_t** buffer);

}  // namespace trellictool_uefi
