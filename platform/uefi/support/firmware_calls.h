#pragma once
// The boot and runtime service calls the programs make: pool memory,
// power-off, and the shell protocol's lookup. Free of efi.h (see
// firmware_tables.h), so programs may include it.
#include <stddef.h>
#include <stdint.h>

#include "platform/uefi/support/shell_protocol.h"

namespace platform::uefi {

// A zero-filled block of boot-services data, or null when the pool cannot
// give it. A request of 0 bytes still gives a distinct block.
void* pool_allocate_zeroed(size_t size);
// Gives a block back; null is ignored.
void pool_free(void* block);

// ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, no data). The firmware does
// not come back from it; should it ever, this returns and the caller goes on.
void reset_shutdown();

// LocateProtocol by the shell protocol's GUID, no registration key. No
// caching: callers that want a cache keep it (and retry after a failure).
// Gives null when the shell protocol is not installed.
ShellProtocol* locate_shell_protocol();

}  // namespace platform::uefi
