#include "vendorutil/engine/manufacturer_rules.h"

#include "vendorutil/engine/qvx_wire.h"

namespace qvx {
namespace {

struct EraseRow {
  uint8_t manufacturer;
  EraseRule rule;
};
// 0xFF parts erase blocks in 1 KB units; 0x20 parts take the 64 KB block
// opcode with a 4 KB step address (so each "sector" step erases the whole
// 64 KB block around it); everything else erases 4 KB sectors.
constexpr EraseRow kEraseRows[] = {
    {0xFF, {SPI_ERASE_1K, 0x400, 0x400, SPI_SE_4K, 0x1000}},
    {0x20, {SPI_BLOCK_ERASE, 0x1000, 0x10000, SPI_BLOCK_ERASE, 0x10000}},
};
constexpr EraseRule kEraseDefault{SPI_SE_4K, 0x1000, 0x1000, SPI_SE_4K, 0x1000};

struct ProgramRow {
  uint8_t manufacturer;
  int16_t capacity;      // -1: any
  ProgramMethod method;  // aai_word stands for "AAI, byte or word by SstAaiByte"
};
constexpr ProgramRow kProgramRows[] = {
    {0xBF, -1, ProgramMethod::aai_word},
    {0xFF, -1, ProgramMethod::aai_word},
    {0xC2, 0x10, ProgramMethod::pages32},
};

struct ProtectRow {
  uint8_t manufacturer;
  ProtectRule rule;
};
// 0xEF parts take 0x50 before 0x01 as a write of their volatile status
// bits, which the next power-off forgets; without it the write enable
// already sent makes the protection a lasting one.
constexpr ProtectRow kProtectRows[] = {
    {0xEF, {false, true, 0x64}},
    {0xBF, {true, false, 0x06}},
};
constexpr ProtectRule kProtectDefault{false, false, 0x06};

// Capacity bytes that are not a power of two: the older 0xBF parts count
// 0x8C = 256 KB, 0x8D = 512 KB, 0x8E = 1 MB.
struct SizeRow {
  uint8_t manufacturer;
  uint8_t capacity;
  uint64_t size;
};
constexpr SizeRow kSizeRows[] = {
    {0xBF, 0x8C, 0x40000},
    {0xBF, 0x8D, 0x80000},
    {0xBF, 0x8E, 0x100000},
};
// Elsewhere the capacity byte is the power of two of the size, from 64 KB
// to 16 MB (the 24-bit address space).
constexpr uint8_t kSmallestCapacity = 0x10;
constexpr uint8_t kLargestCapacity = 0x18;

}  // namespace

const EraseRule& erase_rule(uint8_t manufacturer) {
  for (const EraseRow& row : kEraseRows) {
    if (row.manufacturer == manufacturer) return row.rule;
  }
  return kEraseDefault;
}

ProgramMethod program_method(const uint8_t spi_device_id[16], bool sst_aai_byte) {
  for (const ProgramRow& row : kProgramRows) {
    if (row.manufacturer != spi_device_id[0]) continue;
    if (row.capacity >= 0 && row.capacity != spi_device_id[2]) continue;
    if (row.method == ProgramMethod::aai_word && sst_aai_byte) return ProgramMethod::aai_byte;
    return row.method;
  }
  return ProgramMethod::pages;
}

const ProtectRule& protect_rule(uint8_t manufacturer) {
  for (const ProtectRow& row : kProtectRows) {
    if (row.manufacturer == manufacturer) return row.rule;
  }
  return kProtectDefault;
}

uint64_t flash_chip_size(const uint8_t spi_device_id[16]) {
  const uint8_t capacity = spi_device_id[2];
  for (const SizeRow& row : kSizeRows) {
    if (row.manufacturer == spi_device_id[0] && row.capacity == capacity) return row.size;
  }
  if (capacity >= kSmallestCapacity && capacity <= kLargestCapacity) return uint64_t{1} << capacity;
  return 0;
}

}  // namespace qvx
