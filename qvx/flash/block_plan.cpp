#include "qvx/flash/block_plan.h"

#include "qvx/chips/flash_chips.h"

namespace qvx {
namespace {

constexpr HalvedImageChip kHalvedImageChips[] = {{0x6E52, true}, {0x6E0C, false}};
constexpr uint64_t kHalvedPageCount = 256;

constexpr uint64_t kSectorSize = 0x1000;
constexpr uint64_t kPageSize = 256;
// Flash addresses are 24 bits wide.
constexpr uint64_t kAddressSpace = 0x1000000;
// Before the flash is identified the general path's erase is taken to be
// in 4 KB units, the coarsest of the parts a block offset may be used on.
constexpr uint32_t kPlanEraseUnit = 0x1000;

uint64_t smaller(uint64_t a, uint64_t b) {
  return a < b ? a : b;
}

// A half-open range of flash or image bytes.
struct Span {
  uint64_t begin = 0;
  uint64_t end = 0;
};

bool overlap(const Span& a, const Span& b) {
  return a.begin < b.end && b.begin < a.end;
}

// The job as the flow runs it (a halved image runs on half its length and
// blocks), and how far the buffer behind it reaches.
struct PlanJob {
  uint64_t image_length;
  uint64_t max_blocks;
  uint64_t page_count;
  uint64_t source_add;  // blocks added to the source block
  uint64_t readable;    // bytes of the buffer a step may take
};

PlanJob plan_job(const FlashJob& job, uint16_t chip_id) {
  PlanJob plan{job.image_length, job.max_block_num, job.page_count, 0, job.image_length};
  if (const HalvedImageChip* halved = halved_image_chip(chip_id, job.page_count)) {
    plan.image_length >>= 1;
    plan.max_blocks >>= 1;
    plan.source_add = halved->upper_half ? 2 : 0;
    // The upper half is read up to the image's rounded size (tail 0xFF).
    plan.readable = job.page_count * 1024;
  }
  return plan;
}

// Bytes the general path's block erase covers: the loop of erase_block.
uint64_t general_erase_length(const RunOptions& options, const PlanJob& job, uint64_t block,
                              uint32_t unit) {
  const uint64_t end_kb =
      (options.mn && job.image_length > QVX_BLOCK_SIZE) ? job.page_count + 4 : job.page_count;
  const uint64_t unit_kb = unit / 1024;
  const uint64_t units = QVX_BLOCK_SIZE / unit;
  for (uint64_t i = 0; i < units; ++i) {
    if ((block * units + i) * unit_kb == end_kb) return i * unit;
  }
  return QVX_BLOCK_SIZE;
}

// Bytes a check of block `block` reads when it stops at `end`: block_num *
// 64 KB + the position reaching `end`, or the whole block.
uint64_t read_length(uint64_t end, uint64_t block) {
  const uint64_t base = block * QVX_BLOCK_SIZE;
  if (end >= base && end - base < QVX_BLOCK_SIZE) return end - base;
  return QVX_BLOCK_SIZE;
}

// Where verify stops inside a block: verify's end rule.
uint64_t verify_length(const RunOptions& options, const PlanJob& job, uint64_t block) {
  uint64_t end = job.image_length;
  if (options.mn) end = block == 0 ? job.image_length % QVX_BLOCK_SIZE : end + QVX_MAIN_AREA_OFFSET;
  return read_length(end, block);
}

// Where an area's erase check stops inside a block: erase_verify's end rule.
uint64_t area_check_length(const RunOptions& options, const PlanJob& job, uint64_t block) {
  const uint64_t end =
      options.mn && block == 0 ? job.image_length % QVX_BLOCK_SIZE : job.image_length;
  return read_length(end, block);
}

// Everything one pass over the blocks finds, for one program method.
struct Walk {
  bool past_image = false;
  bool main_area_full = false;
  bool overlap = false;
  // The first area (boot block or backup area) whose erase check reads
  // past the sectors it erased, or whose verify reads past what it wrote:
  // such a check can pass only where the flash and the image happen to
  // agree. `general` when there is none.
  PathKind short_area = PathKind::general;
  uint64_t flash_end = 0;  // one past the highest flash byte touched
};

// `area_pages`: whether the areas' page counts bound programming (page
// programs) or not (auto-increment programs write on to the block's end).
// `spans`, when given, learns each block's flash ranges.
Walk walk_blocks(const RunOptions& options, const PlanJob& job, uint32_t erase_unit,
                 bool area_pages, BlockSpan* spans = nullptr) {
  Walk walk;
  Span touched[256];
  uint64_t count = 0;  // programmed_count
  const uint64_t blocks = smaller(job.max_blocks, 256);
  for (uint64_t block = 0; block < blocks; ++block) {
    const Path& path = choose_path(options, static_cast<uint8_t>(block));
    const uint64_t offset = block == 0 ? static_cast<uint64_t>(options.base_offset) : 0;
    const uint64_t start =
        offset + (block + path.add_high) * QVX_BLOCK_SIZE + uint64_t{path.add_middle} * kPageSize;

    // The image bytes the program and verify steps take.
    const bool main_first = options.mn && block == 0;
    const uint64_t end = main_first ? job.image_length % QVX_BLOCK_SIZE : job.image_length;
    const uint64_t limit =
        (area_pages && path.pages != 0) ? path.pages * kPageSize : uint64_t{QVX_BLOCK_SIZE};
    const uint64_t left = end > count ? end - count : 0;
    const uint64_t programmed = smaller(limit, left);
    if (main_first && left > limit) walk.main_area_full = true;
    count += programmed;
    const uint64_t source_base = (block + job.source_add) * QVX_BLOCK_SIZE -
                                 (options.mn && block != 0 ? QVX_MAIN_AREA_OFFSET : 0);
    const uint64_t read = programmed > verify_length(options, job, block)
                              ? programmed
                              : verify_length(options, job, block);
    if (read != 0 && source_base + read > job.readable) walk.past_image = true;

    // The flash the block erases and writes.
    const uint64_t erased = path.kind == PathKind::general
                                ? general_erase_length(options, job, block, erase_unit)
                                : path.sectors * kSectorSize;
    const bool checked_area = path.kind == PathKind::bbk || path.kind == PathKind::backup;
    if (checked_area && walk.short_area == PathKind::general &&
        (area_check_length(options, job, block) > erased ||
         verify_length(options, job, block) > programmed)) {
      walk.short_area = path.kind;
    }
    touched[block] = {start, start + (erased > programmed ? erased : programmed)};
    if (spans != nullptr) {
      // The erase check's end: erase_verify's for an area, erase_check_block's else.
      const uint64_t checked = path.kind != PathKind::general
                                   ? area_check_length(options, job, block)
                                   : read_length(options.mn && job.image_length > QVX_BLOCK_SIZE
                                                     ? job.image_length + QVX_MAIN_AREA_OFFSET
                                                     : job.image_length,
                                                 block);
      spans[block] = {path.kind,  start,   erased,
                      programmed, checked, verify_length(options, job, block)};
    }
    for (uint64_t other = 0; other < block; ++other) {
      if (overlap(touched[other], touched[block])) walk.overlap = true;
    }
    if (touched[block].end > walk.flash_end) walk.flash_end = touched[block].end;
  }
  return walk;
}

// `erase_unit`: what one step of the general path's erase reaches.
PlanRefusal judge(const RunOptions& options, const PlanJob& job, uint32_t erase_unit,
                  uint64_t chip_size) {
  // Both program forms: before the flash is known either may run.
  const Walk pages = walk_blocks(options, job, erase_unit, true);
  const Walk whole = walk_blocks(options, job, erase_unit, false);
  if (pages.main_area_full) return PlanRefusal::main_area_full;
  if (pages.past_image || whole.past_image) return PlanRefusal::past_image;
  if (pages.flash_end > chip_size || whole.flash_end > chip_size) return PlanRefusal::beyond_chip;
  if (pages.overlap || whole.overlap) return PlanRefusal::blocks_overlap;
  // Both forms read the same; the page form writes no more than the area.
  if (pages.short_area == PathKind::bbk) return PlanRefusal::boot_block_full;
  if (pages.short_area == PathKind::backup) return PlanRefusal::backup_area_full;
  return PlanRefusal::none;
}

}  // namespace

const HalvedImageChip* halved_image_chip(uint16_t chip_id, uint64_t page_count) {
  if (page_count != kHalvedPageCount) return nullptr;
  for (const HalvedImageChip& chip : kHalvedImageChips) {
    if (chip.chip_id == chip_id) return &chip;
  }
  return nullptr;
}

const Path& choose_path(const RunOptions& options, uint8_t block) {
  if (options.bk && block == 0) return kBbkPath;
  if (options.mn && block == 0) return kMainPath;
  if (options.bp) return kBackupPath;
  return kGeneralPath;
}

PlanRefusal plan_before_flash_mode(const RunOptions& options, const FlashJob& job,
                                   uint16_t chip_id) {
  if (options.bk && options.mn) return PlanRefusal::boot_and_main;
  if (options.base_offset < 0) return PlanRefusal::offset_negative;
  // Checked before any sum, so that no offset can wrap the 24-bit address.
  if (static_cast<uint64_t>(options.base_offset) >= kAddressSpace) return PlanRefusal::beyond_chip;
  if (options.base_offset % kSectorSize != 0) return PlanRefusal::offset_unaligned;
  return judge(options, plan_job(job, chip_id), kPlanEraseUnit, kAddressSpace);
}

PlanRefusal plan_for_flash(const RunOptions& options, const FlashJob& job, uint16_t chip_id,
                           const uint8_t spi_device_id[16]) {
  const PlanRefusal early = plan_before_flash_mode(options, job, chip_id);
  if (early != PlanRefusal::none) return early;
  const FlashChip& chip = flash_chip(spi_device_id[0]);
  if (chip.area_erase_reach > kSectorSize && (options.bk || options.mn || options.bp ||
                                              options.base_offset % chip.area_erase_reach != 0)) {
    return PlanRefusal::block_erase_only;
  }
  const uint64_t size = flash_chip_size(spi_device_id);
  // A part whose step erases a whole block erases the block at once.
  const uint32_t unit = chip.general_erase_reach > chip.general_erase_step
                            ? chip.general_erase_reach
                            : chip.general_erase_step;
  return judge(options, plan_job(job, chip_id), unit, size == 0 ? kAddressSpace : size);
}

uint32_t plan_blocks(const RunOptions& options, const FlashJob& job, uint16_t chip_id,
                     const uint8_t spi_device_id[16], bool sst_aai_byte, BlockSpan spans[256]) {
  const FlashChip& chip = flash_chip(spi_device_id[0]);
  const uint32_t unit = chip.general_erase_reach > chip.general_erase_step
                            ? chip.general_erase_reach
                            : chip.general_erase_step;
  const ProgramMethod method = program_method(spi_device_id, sst_aai_byte);
  const bool area_pages = method == ProgramMethod::pages || method == ProgramMethod::pages32;
  const PlanJob plan = plan_job(job, chip_id);
  walk_blocks(options, plan, unit, area_pages, spans);
  return static_cast<uint32_t>(smaller(plan.max_blocks, 256));
}

const char16_t* plan_refusal_text(PlanRefusal refusal) {
  switch (refusal) {
    case PlanRefusal::none:
      return u"";
    case PlanRefusal::boot_and_main:
      return u"\n\r/BK and /Mn cannot be given together: they take different images!\n\r";
    case PlanRefusal::main_area_full:
      return u"\n\r/Mn image is larger than the 60 KB main code area of the first block!\n\r";
    case PlanRefusal::boot_block_full:
      return u"\n\r/BK image is larger than the 4 KB boot block: the erase check and verify "
             u"would read past what /BK erases and writes!\n\r";
    case PlanRefusal::backup_area_full:
      return u"\n\r/Bp image does not fit the 60 KB backup code area: the erase check and "
             u"verify would read past what /Bp erases and writes!\n\r";
    case PlanRefusal::past_image:
      return u"\n\rImage length does not fit the blocks of these options: they would read past "
             u"the end of the image!\n\r";
    case PlanRefusal::offset_negative:
      return u"\n\rOffset below zero!\n\r";
    case PlanRefusal::offset_unaligned:
      return u"\n\rOffset is not a multiple of 0x1000 (one 4 KB sector)!\n\r";
    case PlanRefusal::blocks_overlap:
      return u"\n\rAt this offset one block's erase would wipe another block's data!\n\r";
    case PlanRefusal::beyond_chip:
      return u"\n\rThe image at this offset does not fit inside the flash chip!\n\r";
    case PlanRefusal::block_erase_only:
      return u"\n\rThis flash erases only whole 64 KB blocks: /BK, /Mn, /Bp and offsets inside a "
             u"block would erase data outside the image!\n\r";
  }
  return u"";
}

}  // namespace qvx
