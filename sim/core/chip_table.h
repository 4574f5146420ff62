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

struct ChipPreset {
  const char* name;
  const char* description;
  uint8_t jedec[3];    // answer to 0x9F (further reads return 0x00)
  uint8_t res[16];     // answer to 0xAB after its three dummy bytes, repeated
  uint8_t res_length;  // 0: the chip has no 0xAB
  // 0xAB takes an address, not dummy bytes: bit 0 set starts the two-byte
  // answer at its second byte (device first).
  bool res_by_address;
  uint8_t rems[2];       // answer to 0x90 (manufacturer, device), ordered by address bit 0
  bool has_rems;         // false: the chip has no 0x90
  bool deep_power_down;  // 0xB9 puts it to sleep; only 0xAB wakes it
  uint32_t size;         // bytes; addresses wrap at this size
  uint16_t page_size;    // 0x02 programs within one page of this size; 0: no 0x02
  uint32_t page_program_us;
  bool aai_word;  // 0xAD, two bytes per cycle
  bool aai_byte;  // 0xAF, one byte per cycle
  uint32_t aai_cycle_us;
  uint8_t aai_status_bit;  // status bit shown while auto-increment mode lasts (0: none)

  // Status register 1.
  StatusWriteEnable status_enable;
  bool volatile_enable;        // 0x50 then 0x01 writes volatile copies: instant, lost at power-off
  uint32_t status_write_us;    // a non-volatile status write
  uint8_t status_writable;     // bits of status register 1 that a write may change
  uint8_t status_nonvolatile;  // writable bits kept across a power cycle
  uint8_t status_power_up;     // the other writable bits at every power-up
  uint8_t status_protect_bit;  // SRP0: with the lock bit below, a power-down lock (0: none)

  // Status register 2 (read with 0x35, written as 0x01's second byte).
  bool status2;
  bool status2_write_31;       // 0x31 writes it alone
  uint8_t status2_writable;    // bits a write may change (all non-volatile)
  uint8_t status2_otp;         // one-time bits: a lasting write sets them, nothing clears them
  uint8_t status2_lock;        // SRP1: set, the status registers take no write
  uint8_t status2_complement;  // CMP: inverts the protected range

  uint8_t bp_mask;  // block-protection field within status register 1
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
