#pragma once
// The run modes of the front end, as the mode selection calls them. Each
// returns the exit value of the run.
#include "vendorutil/engine/qvx_env.h"
#include "vendorutil/frontend/run_options.h"

namespace qvx {

// /S n: the first n KB of the flash, in 32 KB pieces, into QVEFW.bin.
int iSaveMode(QvxEnv& env, const RunOptions& options);
// /V, /V offset length, /VB [text], /VBF file, /VC.
int iVersionMode(QvxEnv& env, const RunOptions& options);
// /c: the 16-bit byte sum of the file named by the second argument.
int iChecksumMode(QvxEnv& env, const RunOptions& options);

}  // namespace qvx
