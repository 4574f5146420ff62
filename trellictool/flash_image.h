#pragma once
// The tool's image buffer: one 32-bit entry per flash address, holding the
// image byte zero-extended; filled with 0xFF before an image is loaded.
#include <stddef.h>
#include <stdint.h>

#include <span>

namespace trellictool {

inline constexpr size_t FLASH_IMAGE_ENTRIES = 8'388'608;

// Always FLASH_IMAGE_ENTRIES entries long.
using FlashImage = std::span<uint32_t, FLASH_IMAGE_ENTRIES>;

}  // namespace trellictool
