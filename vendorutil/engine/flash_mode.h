#pragma once
// The run modes of the flash engine, as the mode selection calls them.
// Each returns the exit value of the run (0 or 1).
#include "vendorutil/engine/qvx_env.h"

namespace qvx {

struct RunOptions;

// Image file into the flash, block by block (the default mode when a file
// name was given).
int iFlashMode(QvxEnv& env, const RunOptions& options);
// /T: 256 bytes of 0x88 at flash address 0.
int iTestMode(QvxEnv& env, const RunOptions& options);
// /PB: write-protect the boot block.
int iProtectMode(QvxEnv& env, const RunOptions& options);

}  // namespace qvx
