#pragma once
// The save mode: the first n KB of the flash, in whole 32 KB pieces, into
// QVEFW.bin, read with one fast-read transaction across all pieces. The
// pieces go to a temporary file, made new by the run, that replaces
// QVEFW.bin only once the whole save is written, so a save that stops (or
// whose flash-mode entry was not acknowledged) leaves the previous backup
// as it was.
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// /S n. Returns the exit value of the run.
[[nodiscard]] int save_mode(QvxEnv& env, const RunOptions& options);

}  // namespace qvx
