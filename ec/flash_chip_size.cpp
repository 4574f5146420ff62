// Chip sizes by identification, one table.
#include "ec/flash_chip_size.h"

#include "ec/flash_protocol.h"

namespace ec {
namespace {

// .any_maker = the row holds for every manufacturer byte [no: only
//              .manufacturer]
// .capacity  = third identification byte
// .size      = bytes
struct ChipSizeRow {
  bool any_maker = false;
  uint8_t manufacturer = 0;
  uint8_t capacity = 0;
  uint32_t size = 0;
};

constexpr uint32_t kK = 1024;

// The first row that matches wins: a manufacturer's own codes come before
// the common ones.
constexpr ChipSizeRow kChipSizes[] = {
    // The older 0xBF parts count their capacity from 0x8C.
    {.manufacturer = 0xBF, .capacity = 0x8C, .size = 256 * kK},
    {.manufacturer = 0xBF, .capacity = 0x8D, .size = 512 * kK},
    {.manufacturer = 0xBF, .capacity = 0x8E, .size = 1024 * kK},
    // Elsewhere the capacity byte is the power of two of the size, from
    // 64 KB to 16 MB (the 24-bit address space).
    {.any_maker = true, .capacity = 0x10, .size = 64 * kK},
    {.any_maker = true, .capacity = 0x11, .size = 128 * kK},
    {.any_maker = true, .capacity = 0x12, .size = 256 * kK},
    {.any_maker = true, .capacity = 0x13, .size = 512 * kK},
    {.any_maker = true, .capacity = 0x14, .size = 1024 * kK},
    {.any_maker = true, .capacity = 0x15, .size = 2048 * kK},
    {.any_maker = true, .capacity = 0x16, .size = 4096 * kK},
    {.any_maker = true, .capacity = 0x17, .size = 8192 * kK},
    {.any_maker = true, .capacity = 0x18, .size = 16384 * kK},
};

}  // namespace

uint64_t flash_chip_size(uint8_t manufacturer, uint8_t capacity) {
  for (const ChipSizeRow& row : kChipSizes) {
    if (row.capacity == capacity && (row.any_maker || row.manufacturer == manufacturer)) {
      return row.size;
    }
  }
  return 0;
}

uint64_t too_small_for_flash_run(uint8_t manufacturer, uint8_t capacity) {
  const uint64_t size = flash_chip_size(manufacturer, capacity);
  return size != 0 && size < FLASH_REGION_SIZE ? size : 0;
}

}  // namespace ec
