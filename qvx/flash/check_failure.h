#pragma once
// What a failed erase check or verify leaves for the end of the run: the
// failure as the step printed it, kept as the run's reason, and the flash
// address of the first byte that was not as expected.
#include <stddef.h>
#include <stdint.h>

#include "qvx/flash/flash_job.h"

namespace qvx {

// A failure text, formatted as wprint formats it, into `out` (cut to fit).
void format_failure(char16_t* out, size_t capacity, const char16_t* format, ...);

// `label` is the step's line head, printed before its progress marks;
// `failure` and `tail` what the step printed after them.
void note_check_failure(FlashRun& run, uint32_t address, const char16_t* label,
                        const char16_t* failure, const char16_t* tail = u"");

}  // namespace qvx
