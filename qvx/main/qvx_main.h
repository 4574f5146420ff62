#pragma once
// The entry routine of qvx: usage without arguments; else the chip probe,
// the decode check of the EC channel, the argument walk and exactly one
// mode. Returns the exit value (0 or 1).
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

using ModeEntry = int (*)(QvxEnv& env, const RunOptions& options);

// The modes the selection hands over to (tests substitute their own).
struct QvxModes {
  ModeEntry flash;
  ModeEntry save;
  ModeEntry test;
  ModeEntry protect;
  ModeEntry version;
  ModeEntry checksum;
};

// The real modes: flash, save, test, protect, version, checksum.
const QvxModes& qvx_modes();

[[nodiscard]] int qvx_main(QvxEnv& env, int argc, char** argv, const QvxModes& modes = qvx_modes());

}  // namespace qvx
