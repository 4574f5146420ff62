#pragma once
// The six program routines. Each takes the step's start address, writes
// image bytes from their source positions until programmed_count reaches the
// program end (or the step is full), and leaves the flash write-disabled.
// They return early, printing no success line, once a wait ran out.
#include <stdint.h>

#include "qvx/flash/flash_job.h"

namespace qvx {

void program_aai_byte(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void program_aai_word(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void program_block_pages(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void program_area_pages(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages);
void program_block_pages32(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void program_area_pages32(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages);

// The routine the manufacturer table names, for an area (`pages` > 0) or a
// whole block (`pages` == 0).
void program_step(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages);

}  // namespace qvx
