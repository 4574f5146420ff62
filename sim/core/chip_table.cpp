#include "sim/core/chip_table.h"

namespace sim {
namespace {

// One row per simulated part. A field a row leaves out is 0, false or
// empty: the part does not have that feature. Times are typical data-sheet
// figures for parts of each kind. Status register bits: 0x01 busy, 0x02
// write-enable latch, the rest per row.
//
// .name               = preset name (`ecsim new --flash`), by what the part does
// .description        = one line for `ecsim presets`
// .jedec              = answer to 0x9F (further reads return 0x00)
// .res, .res_length   = answer to 0xAB after its three dummy bytes, repeated;
//                       length 0: the part has no 0xAB
// .res_by_address     = 0xAB takes an address: bit 0 set starts the two-byte
//                       answer at its second byte (device first)
// .rems, .has_rems    = answer to 0x90 (manufacturer, device), ordered by
//                       address bit 0; without has_rems the part has no 0x90
// .deep_power_down    = 0xB9 puts it to sleep; only 0xAB wakes it
// .size               = bytes; addresses wrap at this size
// .page_size          = 0x02 programs within one page of this size (none: no 0x02)
// .page_program_us    = time of one 0x02
// .aai_word, .aai_byte = auto-address-increment program: 0xAD two bytes a
//                       cycle, 0xAF one byte a cycle
// .aai_cycle_us       = time of one AAI cycle
// .aai_status_bit     = status bit shown while AAI mode lasts
// .status_enable      = what arms a status write (StatusWriteEnable)
// .volatile_enable    = 0x50 then 0x01 writes volatile copies: instant, lost
//                       at power-off
// .status_write_us    = time of a non-volatile status write
// .status_writable    = bits of status register 1 a write may change
// .status_nonvolatile = writable bits kept across a power cycle
// .status_power_up    = the other writable bits at every power-up
// .status_protect_bit = SRP0: with .status2_lock, a power-down lock
// .status2            = status register 2: read with 0x35, written as 0x01's
//                       second byte; all of its bits non-volatile
// .status2_write_31   = 0x31 writes register 2 alone
// .status2_writable   = register 2 bits a write may change
// .status2_otp        = one-time bits: a lasting write sets them, nothing clears them
// .status2_lock       = SRP1: set, the status registers take no write
// .status2_complement = CMP: inverts the protected range
// .bp_mask            = block-protection field within status register 1
// .protect            = how that field maps to a range (ProtectScheme)
// .protect_unit       = the scheme's unit in bytes
// .erase              = every erase opcode the part really has: {.opcode,
//                       .size (the chip size: whole chip), .time_us}
constexpr uint32_t kK = 1024;

constexpr ChipPreset kPresets[] = {
    {
        .name = "ef-dual-status",
        .description = "manufacturer 0xEF, 1 MB, two status registers (0x35, two-byte 0x01, 0x31), "
                       "0x50 volatile status write, 256-byte pages",
        .jedec = {0xEF, 0x40, 0x14},
        .res = {0x13},
        .res_length = 1,
        .rems = {0xEF, 0x13},
        .has_rems = true,
        .deep_power_down = true,
        .size = 1024 * kK,
        .page_size = 256,
        .page_program_us = 700,
        // BP0-2, TB, SEC, SRP0: all non-volatile, 0 from the factory.
        .status_enable = StatusWriteEnable::kLatch,
        .volatile_enable = true,
        .status_write_us = 10000,
        .status_writable = 0xFC,
        .status_nonvolatile = 0xFC,
        .status_protect_bit = 0x80,
        // SRP1, QE, LB1-3 (one-time), CMP; bit 2 reserved, bit 7 read-only.
        .status2 = true,
        .status2_write_31 = true,
        .status2_writable = 0x7B,
        .status2_otp = 0x38,
        .status2_lock = 0x01,
        .status2_complement = 0x40,
        .bp_mask = 0x1C,
        .protect = ProtectScheme::kSectorTopBottom,
        .protect_unit = 64 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 45000},
                  {.opcode = 0x52, .size = 32 * kK, .time_us = 120000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 150000},
                  {.opcode = 0x60, .size = 1024 * kK, .time_us = 2500000},
                  {.opcode = 0xC7, .size = 1024 * kK, .time_us = 2500000}},
    },
    {
        .name = "bf-aai-word",
        .description = "manufacturer 0xBF, 1 MB, powers up protected, 0x50 or 0x06 just before "
                       "0x01, AAI word 0xAD, one-byte 0x02",
        .jedec = {0xBF, 0x25, 0x8E},
        .res = {0xBF, 0x8E},
        .res_length = 2,
        .res_by_address = true,
        .rems = {0xBF, 0x8E},
        .has_rems = true,
        .size = 1024 * kK,
        .page_size = 1,
        .page_program_us = 10,
        .aai_word = true,
        .aai_cycle_us = 10,
        .aai_status_bit = 0x40,
        // BP0-3, BPL: volatile; BP0-2 set at every power-up (BP3 has no
        // range of its own on this size).
        .status_enable = StatusWriteEnable::kEwsrOrWrenNext,
        .status_write_us = 10,
        .status_writable = 0xBC,
        .status_power_up = 0x1C,
        .bp_mask = 0x1C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 64 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 18000},
                  {.opcode = 0x52, .size = 32 * kK, .time_us = 18000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 18000},
                  {.opcode = 0x60, .size = 1024 * kK, .time_us = 50000},
                  {.opcode = 0xC7, .size = 1024 * kK, .time_us = 50000}},
    },
    {
        .name = "bf-aai-byte",
        .description = "manufacturer 0xBF (older), 512 KB, powers up protected, JEDEC read answers "
                       "0x00, 0xAB/0x90 answer 0xBF 0x44 by address, 0x50 just before 0x01, AAI "
                       "byte 0xAF",
        .jedec = {0x00, 0x00, 0x00},
        .res = {0xBF, 0x44},
        .res_length = 2,
        .res_by_address = true,
        .rems = {0xBF, 0x44},
        .has_rems = true,
        .size = 512 * kK,
        .page_size = 1,
        .page_program_us = 20,
        .aai_byte = true,
        .aai_cycle_us = 20,
        .aai_status_bit = 0x40,
        // BP0-1, BPL: volatile; BP0-1 set at every power-up.
        .status_enable = StatusWriteEnable::kEwsrNext,
        .status_write_us = 10,
        .status_writable = 0x8C,
        .status_power_up = 0x0C,
        .bp_mask = 0x0C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 64 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 25000},
                  {.opcode = 0x52, .size = 32 * kK, .time_us = 25000},
                  {.opcode = 0x60, .size = 512 * kK, .time_us = 100000}},
    },
    {
        .name = "c2-page32",
        .description = "manufacturer 0xC2, capacity code 0x10 (64 KB), 32-byte pages",
        .jedec = {0xC2, 0x22, 0x10},
        .res = {0x05},
        .res_length = 1,
        .rems = {0xC2, 0x05},
        .has_rems = true,
        .deep_power_down = true,
        .size = 64 * kK,
        .page_size = 32,
        .page_program_us = 600,
        // BP0-1, SRWD: non-volatile.
        .status_enable = StatusWriteEnable::kLatch,
        .status_write_us = 5000,
        .status_writable = 0x8C,
        .status_nonvolatile = 0x8C,
        .bp_mask = 0x0C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 16 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 60000},
                  {.opcode = 0x52, .size = 64 * kK, .time_us = 700000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 700000},
                  {.opcode = 0x60, .size = 64 * kK, .time_us = 700000},
                  {.opcode = 0xC7, .size = 64 * kK, .time_us = 700000}},
    },
    {
        .name = "c2-page256",
        .description = "manufacturer 0xC2, capacity code 0x10 (64 KB), 256-byte pages",
        .jedec = {0xC2, 0x20, 0x10},
        .res = {0x05},
        .res_length = 1,
        .rems = {0xC2, 0x05},
        .has_rems = true,
        .deep_power_down = true,
        .size = 64 * kK,
        .page_size = 256,
        .page_program_us = 1400,
        // BP0-1, SRWD: non-volatile.
        .status_enable = StatusWriteEnable::kLatch,
        .status_write_us = 5000,
        .status_writable = 0x8C,
        .status_nonvolatile = 0x8C,
        .bp_mask = 0x0C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 16 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 60000},
                  {.opcode = 0x52, .size = 64 * kK, .time_us = 700000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 700000},
                  {.opcode = 0x60, .size = 64 * kK, .time_us = 700000},
                  {.opcode = 0xC7, .size = 64 * kK, .time_us = 700000}},
    },
    {
        .name = "20-erase64k",
        .description = "manufacturer 0x20, 1 MB, only 64 KB erase 0xD8 and bulk erase 0xC7",
        .jedec = {0x20, 0x20, 0x14},
        .res = {0x13},
        .res_length = 1,
        .deep_power_down = true,
        .size = 1024 * kK,
        .page_size = 256,
        .page_program_us = 800,
        // BP0-2, SRWD: non-volatile.
        .status_enable = StatusWriteEnable::kLatch,
        .status_write_us = 5000,
        .status_writable = 0x9C,
        .status_nonvolatile = 0x9C,
        .bp_mask = 0x1C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 64 * kK,
        .erase = {{.opcode = 0xD8, .size = 64 * kK, .time_us = 600000},
                  {.opcode = 0xC7, .size = 1024 * kK, .time_us = 8000000}},
    },
    {
        .name = "qve-eflash",
        .description =
            "manufacturer 0xFF, the EC's own 128 KB flash: 1 KB erase 0xD7, AAI word 0xAD",
        .jedec = {0xFF, 0xFF, 0xFE},
        .size = 128 * kK,
        .aai_word = true,
        .aai_cycle_us = 20,
        // BP0-2, SRWD: non-volatile.
        .status_enable = StatusWriteEnable::kLatch,
        .status_write_us = 1000,
        .status_writable = 0x9C,
        .status_nonvolatile = 0x9C,
        .bp_mask = 0x1C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 8 * kK,
        .erase = {{.opcode = 0xD7, .size = 1 * kK, .time_us = 5000},
                  {.opcode = 0x20, .size = 4 * kK, .time_us = 20000},
                  {.opcode = 0x60, .size = 128 * kK, .time_us = 100000},
                  {.opcode = 0xC7, .size = 128 * kK, .time_us = 100000}},
    },
    {
        .name = "qve-eflash-b",
        .description = "manufacturer 0xFF, the EC's own 128 KB flash, second type: JEDEC read "
                       "answers 0x00, RES 0xAB gives 16 bytes",
        .jedec = {0x00, 0x00, 0x00},
        .res = {0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x01},
        .res_length = 16,
        .size = 128 * kK,
        .aai_word = true,
        .aai_cycle_us = 20,
        // BP0-2, SRWD: non-volatile.
        .status_enable = StatusWriteEnable::kLatch,
        .status_write_us = 1000,
        .status_writable = 0x9C,
        .status_nonvolatile = 0x9C,
        .bp_mask = 0x1C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 8 * kK,
        .erase = {{.opcode = 0xD7, .size = 1 * kK, .time_us = 5000},
                  {.opcode = 0x20, .size = 4 * kK, .time_us = 20000},
                  {.opcode = 0x60, .size = 128 * kK, .time_us = 100000},
                  {.opcode = 0xC7, .size = 128 * kK, .time_us = 100000}},
    },
    {
        .name = "c8-plain",
        .description = "manufacturer 0xC8, 1 MB, plain page-program part, second status register "
                       "(0x35, two-byte 0x01), five protect bits",
        .jedec = {0xC8, 0x40, 0x14},
        .res = {0x13},
        .res_length = 1,
        .rems = {0xC8, 0x13},
        .has_rems = true,
        .deep_power_down = true,
        .size = 1024 * kK,
        .page_size = 256,
        .page_program_us = 700,
        // BP0-4 (BP3 bottom, BP4 4 KB units), SRP0: non-volatile.
        .status_enable = StatusWriteEnable::kLatch,
        .volatile_enable = true,
        .status_write_us = 8000,
        .status_writable = 0xFC,
        .status_nonvolatile = 0xFC,
        .status_protect_bit = 0x80,
        // SRP1, QE, LB (one-time), CMP.
        .status2 = true,
        .status2_writable = 0x47,
        .status2_otp = 0x04,
        .status2_lock = 0x01,
        .status2_complement = 0x40,
        .bp_mask = 0x7C,
        .protect = ProtectScheme::kSectorTopBottom,
        .protect_unit = 64 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 50000},
                  {.opcode = 0x52, .size = 32 * kK, .time_us = 160000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 200000},
                  {.opcode = 0x60, .size = 1024 * kK, .time_us = 3000000},
                  {.opcode = 0xC7, .size = 1024 * kK, .time_us = 3000000}},
    },
    {
        .name = "c2-2m",
        .description = "manufacturer 0xC2, 2 MB, 256-byte pages, four protect bits, 32 KB erase "
                       "0x52",
        .jedec = {0xC2, 0x20, 0x15},
        .res = {0x14},
        .res_length = 1,
        .rems = {0xC2, 0x14},
        .has_rems = true,
        .deep_power_down = true,
        .size = 2048 * kK,
        .page_size = 256,
        .page_program_us = 600,
        // BP0-3, SRWD: non-volatile; bit 6 reserved.
        .status_enable = StatusWriteEnable::kLatch,
        .status_write_us = 5000,
        .status_writable = 0xBC,
        .status_nonvolatile = 0xBC,
        .bp_mask = 0x3C,
        .protect = ProtectScheme::kTopBlocks,
        .protect_unit = 64 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 40000},
                  {.opcode = 0x52, .size = 32 * kK, .time_us = 200000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 400000},
                  {.opcode = 0x60, .size = 2048 * kK, .time_us = 7000000},
                  {.opcode = 0xC7, .size = 2048 * kK, .time_us = 7000000}},
    },
    {
        .name = "c8-4m",
        .description = "manufacturer 0xC8, 4 MB, second status register (0x35, two-byte 0x01), "
                       "five protect bits, 256-byte pages",
        .jedec = {0xC8, 0x40, 0x16},
        .res = {0x15},
        .res_length = 1,
        .rems = {0xC8, 0x15},
        .has_rems = true,
        .deep_power_down = true,
        .size = 4096 * kK,
        .page_size = 256,
        .page_program_us = 600,
        // BP0-4 (BP3 bottom, BP4 4 KB units), SRP0: non-volatile.
        .status_enable = StatusWriteEnable::kLatch,
        .volatile_enable = true,
        .status_write_us = 5000,
        .status_writable = 0xFC,
        .status_nonvolatile = 0xFC,
        .status_protect_bit = 0x80,
        // SRP1, QE, LB (one-time), CMP.
        .status2 = true,
        .status2_writable = 0x47,
        .status2_otp = 0x04,
        .status2_lock = 0x01,
        .status2_complement = 0x40,
        .bp_mask = 0x7C,
        .protect = ProtectScheme::kSectorTopBottom,
        .protect_unit = 64 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 50000},
                  {.opcode = 0x52, .size = 32 * kK, .time_us = 150000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 250000},
                  {.opcode = 0x60, .size = 4096 * kK, .time_us = 10000000},
                  {.opcode = 0xC7, .size = 4096 * kK, .time_us = 10000000}},
    },
    {
        // Its third status register (0x15/0x11) is not modelled.
        .name = "ef-16m",
        .description = "manufacturer 0xEF, 16 MB (the whole 24-bit address space), two status "
                       "registers (0x35, two-byte 0x01, 0x31), 0x50 volatile status write, "
                       "256-byte pages",
        .jedec = {0xEF, 0x40, 0x18},
        .res = {0x17},
        .res_length = 1,
        .rems = {0xEF, 0x17},
        .has_rems = true,
        .deep_power_down = true,
        .size = 16384 * kK,
        .page_size = 256,
        .page_program_us = 700,
        // BP0-2, TB, SEC, SRP0: all non-volatile, 0 from the factory.
        .status_enable = StatusWriteEnable::kLatch,
        .volatile_enable = true,
        .status_write_us = 10000,
        .status_writable = 0xFC,
        .status_nonvolatile = 0xFC,
        .status_protect_bit = 0x80,
        // SRP1, QE, LB1-3 (one-time), CMP; bit 2 reserved, bit 7 read-only.
        .status2 = true,
        .status2_write_31 = true,
        .status2_writable = 0x7B,
        .status2_otp = 0x38,
        .status2_lock = 0x01,
        .status2_complement = 0x40,
        .bp_mask = 0x1C,
        .protect = ProtectScheme::kSectorTopBottom,
        .protect_unit = 256 * kK,
        .erase = {{.opcode = 0x20, .size = 4 * kK, .time_us = 45000},
                  {.opcode = 0x52, .size = 32 * kK, .time_us = 120000},
                  {.opcode = 0xD8, .size = 64 * kK, .time_us = 150000},
                  {.opcode = 0x60, .size = 16384 * kK, .time_us = 40000000},
                  {.opcode = 0xC7, .size = 16384 * kK, .time_us = 40000000}},
    },
};

bool same(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (*a != *b) return false;
  }
  return *a == *b;
}

}  // namespace

const ChipPreset* chip_presets(size_t* count) {
  *count = sizeof(kPresets) / sizeof(kPresets[0]);
  return kPresets;
}

const ChipPreset* find_chip_preset(const char* name) {
  for (const ChipPreset& preset : kPresets) {
    if (same(preset.name, name)) return &preset;
  }
  return nullptr;
}

const ChipPreset* default_chip_preset() {
  return &kPresets[0];
}

}  // namespace sim
