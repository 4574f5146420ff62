#pragma once
// The version mode: the running firmware's version from the BRAM or the
// EC's ACPI space, and its compare with a version text or an image file.
// It never enters flash mode.
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// /V, /V offset length, /VB [text], /VBF file, /VC. Returns the exit value.
[[nodiscard]] int version_mode(QvxEnv& env, const RunOptions& options);

}  // namespace qvx
