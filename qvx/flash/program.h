#pragma once
// The six program routines. Each takes the step's start address, writes
// image bytes from their source positions until ProgrammedCount reaches the
// program end (or the step is full), and leaves the flash write-disabled.
// They return early, printing no success line, once a wait ran out.
#include <stdint.h>

#include "qvx/flash/flash_job.h"

namespace qvx {

void vProgramAAIByte(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void vProgramAAIWord(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void vProgramBlockPages(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void vProgramAreaPages(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages);
void vProgramBlockPages32(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
void vProgramAreaPages32(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages);

// The routine the manufacturer table names, for an area (`pages` > 0) or a
// whole block (`pages` == 0).
void vProgramStep(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t pages);

}  // namespace qvx
