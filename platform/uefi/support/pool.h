#pragma once
// Boot-services pool memory: every allocation of the UEFI programs.
#include <stddef.h>
#include <stdint.h>

namespace platform::uefi {

// A zero-filled block of boot-services data, or null when the pool cannot
// give it. A request of 0 bytes still gives a distinct block.
void* pool_allocate_zeroed(size_t size);
// Gives a block back; null is ignored.
void pool_free(void* block);

}  // namespace platform::uefi
