#pragma once
// SPI flash chips the simulated notebook can carry, one row per part: every
// difference between chips is data here, none is a condition in the model.
#include <stddef.h>
#include <stdint.h>

namespace sim {

struct EraseUnit {
  uint8_t opcode;  // 0 ends the list
  uint32_t size;   // bytes; the whole chip when equal to the chip size
  uint32_t time_us;
};

// How the block-protection bits of status register 1 map to a range.
enum class ProtectScheme : uint8_t {
  // BP field n (1 .. all-ones - 1) protects the top (unit << (n - 1)) bytes;
  // all ones protects the whole chip.
  kTopBlocks,
  // BP0-2 (bits 2-4), TB (bit 5), SEC (bit 6): SEC selects 4 KB units
  // (4 KB << (n - 1), at most 32 KB) instead of `unit`; TB moves the range
  // to the bottom; BP = 7 protects everything.
  kSectorTopBottom,
};

struct ChipPreset {
  const char* name;
  const char* description;
  uint8_t jedec[3];    // answer to 0x9F (further reads return 0x00)
  uint8_t res[16];     // answer to 0xAB after its three dummy bytes, repeated
  uint8_t res_length;  // 0: the chip has no 0xAB
  uint32_t size;       // bytes; addresses wrap at this size
  uint16_t page_size;  // 0x02 programs within one page of this size; 0: no 0x02
  uint32_t page_program_us;
  bool aai_word;  // 0xAD, two bytes per cycle
  bool aai_byte;  // 0xAF, one byte per cycle
  uint32_t aai_cycle_us;
  uint8_t aai_status_bit;  // status bit shown while auto-increment mode lasts (0: none)
  bool ewsr;               // 0x50 enables the next status write
  bool status2;            // 0x35 reads status register 2; 0x01 takes a second byte for it
  uint32_t status_write_us;
  uint8_t status_writable;  // bits of status register 1 that 0x01 may change
  uint8_t bp_mask;          // block-protection field within status register 1
  ProtectScheme protect;
  uint32_t protect_unit;
  EraseUnit erase[6];  // every erase opcode the part really has
};

// All presets, in the order `ecsim presets` lists them; the first is the default.
const ChipPreset* chip_presets(size_t* count);
const ChipPreset* find_chip_preset(const char* name);
const ChipPreset* default_chip_preset();

// Largest chip size of any preset: what a flash buffer must hold.
constexpr uint32_t kMaxFlashSize = 2u * 1024u * 1024u;

}  // namespace sim
