#pragma once
// Erase of one flash step and the check that it reads back blank.
// Each returns early, printing no success line, once a wait ran out (the
// channel stopped).
#include <stdint.h>

#include "qvx/flash/flash_job.h"

namespace qvx {

// A whole block on the general path, by the manufacturer's erase rule.
void erase_block(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
// `count` 4 KB sectors from the address (areas, test mode).
void erase_sectors(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t count);
// Blank check of an area; true when it reads as 0xFF to its end.
[[nodiscard]] bool erase_verify(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);
// The general path's blank check, run after erase_block, spi_write_disable
// and wait_spi_ready.
[[nodiscard]] bool erase_check_block(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);

}  // namespace qvx
