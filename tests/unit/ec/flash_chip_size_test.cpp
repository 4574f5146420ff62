// Chip sizes from the identification, and which parts the 96 KB run of the
// Windows and UEFI tools must refuse. Sizes as the parts' data sheets give
// them, written out here.
#include <gtest/gtest.h>

#include "ec/flash_chip_size.h"

namespace {

struct SizeCase {
  const char* part;
  uint8_t manufacturer;
  uint8_t capacity;
  uint64_t size;     // 0: the identification does not tell
  uint64_t refused;  // what too_small_for_flash_run gives
};

constexpr uint64_t kK = 1024;

const SizeCase kCases[] = {
    {"0xC2 64 KB, 32-byte pages", 0xC2, 0x10, 64 * kK, 64 * kK},
    {"unknown maker, code 0x10", 0x12, 0x10, 64 * kK, 64 * kK},
    {"0xEF 128 KB, the first that fits", 0xEF, 0x11, 128 * kK, 0},
    {"0xEF 1 MB", 0xEF, 0x14, 1024 * kK, 0},
    {"16 MB, the largest code", 0xC8, 0x18, 16384 * kK, 0},
    {"0xBF older 256 KB", 0xBF, 0x8C, 256 * kK, 0},
    {"0xBF older 1 MB", 0xBF, 0x8E, 1024 * kK, 0},
    {"0xBF's old code from another maker", 0xC2, 0x8E, 0, 0},
    {"the EC's own flash", 0xFF, 0xFE, 0, 0},
    {"a part that answered 0x00", 0x00, 0x00, 0, 0},
    {"nothing answered", 0xFF, 0xFF, 0, 0},
    {"below the smallest code", 0xEF, 0x0F, 0, 0},
    {"above the largest code", 0xEF, 0x19, 0, 0},
};

TEST(FlashChipSize, FromManufacturerAndCapacity) {
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(ec::flash_chip_size(c.manufacturer, c.capacity), c.size);
    EXPECT_EQ(ec::too_small_for_flash_run(c.manufacturer, c.capacity), c.refused);
  }
}

}  // namespace
