#pragma once
// The checksum mode: a 16-bit byte sum of a file.
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// /c: the sum of the file named by the second argument. Returns the exit value.
[[nodiscard]] int checksum_mode(QvxEnv& env, const RunOptions& options);

}  // namespace qvx
