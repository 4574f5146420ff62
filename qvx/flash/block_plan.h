#pragma once
// What a flash run will do, worked out before it starts: which image bytes
// each block's program and verify steps take, which flash each block
// erases, and whether the chip holds it all. A run whose plan takes a byte
// from outside the image, lets one block's erase wipe what another block
// wrote, reaches beyond the chip, or checks an area past what it erased and
// wrote is refused before any byte is erased.
#include <stdint.h>

#include "qvx/command_line/run_options.h"
#include "qvx/flash/flash_job.h"

namespace qvx {

// Chips whose 256 KB image holds two 128 KB halves; the flag says whether
// the upper half feeds the flash.
struct HalvedImageChip {
  uint16_t chip_id;
  bool upper_half;
};
// Null unless `chip_id` is such a chip and the image is 256 KB.
const HalvedImageChip* halved_image_chip(uint16_t chip_id, uint64_t page_count);

// The areas a block can take, in the order they are tried.
enum class PathKind : uint8_t { bbk, main, backup, general };
struct Path {
  PathKind kind;
  uint8_t add_high;    // added to the block address's high byte
  uint8_t add_middle;  // added to its middle byte
  uint32_t sectors;    // 4 KB sectors erased (areas)
  uint32_t pages;      // pages programmed (areas); 0: the whole block
};
inline constexpr Path kBbkPath{PathKind::bbk, 0, 0, 1, 16};
inline constexpr Path kMainPath{PathKind::main, 0, 0x10, 15, 240};
inline constexpr Path kBackupPath{PathKind::backup, 1, 0x10, 15, 240};
inline constexpr Path kGeneralPath{PathKind::general, 0, 0, 0, 0};

// The path block `block` takes under `options`.
const Path& choose_path(const RunOptions& options, uint8_t block);

enum class PlanRefusal : uint8_t {
  none,
  boot_and_main,     // /BK with /Mn: two areas that take different images
  main_area_full,    // /Mn: more than the 60 KB main area in the first block
  boot_block_full,   // /BK: a check of the boot block would read past its 4 KB
  backup_area_full,  // /Bp: a check of a backup area would read past its 60 KB
  past_image,        // a step would take bytes from beyond the image
  offset_negative,   // /O below zero
  offset_unaligned,  // /O not on a 4 KB sector boundary
  blocks_overlap,    // one block's erase would wipe another block's bytes
  beyond_chip,       // a block would reach past the end of the chip
  block_erase_only,  // a 64 KB-erase part with an area option or an offset inside a block
};

// The checks that need only the command line, the image and the EC chip:
// made before flash mode is entered.
PlanRefusal plan_before_flash_mode(const RunOptions& options, const FlashJob& job,
                                   uint16_t chip_id);

// The checks that need the flash identification (manufacturer, capacity):
// made after it was read, before the first erase.
PlanRefusal plan_for_flash(const RunOptions& options, const FlashJob& job, uint16_t chip_id,
                           const uint8_t spi_device_id[16]);

// One block of a run that passed its plan, as the flow will take it: where
// it starts, and the bytes from there it erases, programs, reads back blank
// and verifies.
struct BlockSpan {
  PathKind kind;
  uint64_t start;
  uint64_t erased;
  uint64_t programmed;
  uint64_t checked;
  uint64_t verified;
};

// Each block's span, for a dry run's plan; returns the number of blocks.
uint32_t plan_blocks(const RunOptions& options, const FlashJob& job, uint16_t chip_id,
                     const uint8_t spi_device_id[16], bool sst_aai_byte, BlockSpan spans[256]);

// The line that tells the user why the run was refused.
const char16_t* plan_refusal_text(PlanRefusal refusal);

}  // namespace qvx
