#pragma once
// SPI flash chips the simulated notebook can carry, one row per part: every
// difference between chips is data here, none is a condition in the model.
// docs/chips.md says, row by row, which public chip facts each row follows.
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

// What arms a write of the status register(s) (0x01, and 0x31 where the
// part has it).
enum class StatusWriteEnable : uint8_t {
  // Write enable (0x06) sets the latch; it holds across other commands
  // until a write uses it or write disable clears it.
  kLatch,
  // 0x50 and nothing else, as the command just before the write: any other
  // command in between spends it.
  kEwsrNext,
  // 0x50 or 0x06, as the command just before the write.
  kEwsrOrWrenNext,
};

// One row of the table; the legend at the top of chip_table.cpp says what
// each field means. Fields without an initializer here are named by every
// row (the compiler warns when one is left out).
struct ChipPreset {
  const char* name;
  const char* description;
  uint8_t jedec[3];
  uint8_t res[16] = {};
  uint8_t res_length = 0;
  bool res_by_address = false;
  uint8_t rems[2] = {};
  bool has_rems = false;
  bool deep_power_down = false;
  uint32_t size;
  uint16_t page_size = 0;
  uint32_t page_program_us = 0;
  bool aai_word = false;
  bool aai_byte = false;
  uint32_t aai_cycle_us = 0;
  uint8_t aai_status_bit = 0;

  // Status register 1.
  StatusWriteEnable status_enable;
  bool volatile_enable = false;
  uint32_t status_write_us;
  uint8_t status_writable;
  uint8_t status_nonvolatile = 0;
  uint8_t status_power_up = 0;
  uint8_t status_protect_bit = 0;

  // Status register 2.
  bool status2 = false;
  bool status2_write_31 = false;
  uint8_t status2_writable = 0;
  uint8_t status2_otp = 0;
  uint8_t status2_lock = 0;
  uint8_t status2_complement = 0;

  // Block protection and erase.
  uint8_t bp_mask;
  ProtectScheme protect;
  uint32_t protect_unit;
  EraseUnit erase[6];
};

// All presets, in the order `ecsim presets` lists them; the first is the default.
const ChipPreset* chip_presets(size_t* count);
const ChipPreset* find_chip_preset(const char* name);
const ChipPreset* default_chip_preset();

// Largest chip size of any preset: what a flash buffer must hold.
constexpr uint32_t kMaxFlashSize = 16u * 1024u * 1024u;

}  // namespace sim
