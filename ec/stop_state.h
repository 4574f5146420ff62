#pragma once
// The line after a stop line: the state the stop left (flash mode, what is
// erased, what is written) and the safe next step, for the technician at
// the machine. Each program gives its own texts; the choice between them
// is made here, from what the run sent.
#include <stddef.h>

#include "ec/run_result.h"

namespace ec {

struct StopStateTexts {
  const char* line;  // three %s: the flash-mode part, the flash part, the next step
  // Flash mode.
  const char* not_entered;
  const char* left;
  const char* maybe_entered;
  // The flash (erase and write ranges as 0x%X-0x%X).
  const char* unchanged;
  const char* erased;          // first, last
  const char* written;         // first, last
  const char* erased_written;  // erase first, last; write first, last
  const char* verified;
  // The next step.
  const char* safe;          // flash unchanged, flash mode not entered or left
  const char* power_cycle;   // flash unchanged, the EC may be in flash mode
  const char* image_placed;  // the image verified, the EC may not have restarted
  const char* run_again;     // the flash changed and holds no verified image
  // A read-back that found a difference; null in a program that does not
  // tell it apart from the rest.
  const char* differs = nullptr;       // after the flash part; one 0x%X: the first address
  const char* check_failed = nullptr;  // the next step then
  // A run that found the EC not in its normal mode (StopState::earlier_run):
  // the flash-mode part, the flash part (this run changed nothing, an
  // earlier one may have), and the next step when this run sent its way
  // out of flash mode or when it sent nothing.
  const char* earlier_mode = nullptr;
  const char* earlier_flash = nullptr;
  const char* earlier_left = nullptr;
  const char* earlier_held = nullptr;
};

// The state line (without its line end) into `out`; cut to fit.
void describe_stop_state(const StopState& state, const StopStateTexts& texts, char* out,
                         size_t capacity);

}  // namespace ec
