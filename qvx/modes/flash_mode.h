#pragma once
// The flash mode: the image file into FlashJob, the size checks, then the
// flash flow.
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// Image file into the flash, block by block (the mode a file name selects).
// Returns the exit value of the run (0 or 1).
[[nodiscard]] int flash_mode(QvxEnv& env, const RunOptions& options);

}  // namespace qvx
