#pragma once
// Read-back of a programmed step, compared byte by byte with the image.
#include <stdint.h>

#include "qvx/flash/flash_job.h"

namespace qvx {

// True when every byte up to the step's end matches. False on the first
// difference (printed) or when a wait ran out (nothing printed here).
[[nodiscard]] bool verify(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low);

}  // namespace qvx
