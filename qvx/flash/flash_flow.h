#pragma once
// The whole flash run over a loaded image: entry, identification, every
// block through unprotect, erase, blank check, program and verify, exit.
#include "qvx/flash/flash_job.h"

namespace qvx {

// Reports on the console; run.completed tells whether the run did its job.
// A wait that ran out leaves the channel stopped (after its line was printed
// and flash mode was left).
void flash_flow(FlashRun& run);

}  // namespace qvx
