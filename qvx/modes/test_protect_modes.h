#pragma once
// The test mode and the protect mode. Both leave flash mode without an EC
// reset. Each returns the exit value of the run (0 or 1).
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// /T: one page (256 bytes) of 0x88 at flash address 0.
[[nodiscard]] int test_mode(QvxEnv& env, const RunOptions& options);
// /PB: write-protect the boot block.
[[nodiscard]] int protect_mode(QvxEnv& env, const RunOptions& options);

}  // namespace qvx
