#pragma once
// The flash-mode entry and exit of the flash flow and of the test and
// protect modes: keyboard controller off, the preparatory command of the
// older chips, 0xDC and its acknowledgement; on the way out the exit
// command and the keyboard controller on again.
#include <stdint.h>

#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// EC chips that want a preparatory command before flash-mode entry.
inline constexpr bool chip_wants_prep(uint16_t chip_id) {
  return chip_id == 0x5D14 || chip_id == 0x5D15 || chip_id == 0x5D1B;
}

enum class EntryStyle : uint8_t {
  flash_flow,   // "Send KB Cmd" only when the command goes out; 0xDC line before the prep
  test_protect  // "Send KB Cmd" always; 0xDC line after the prep
};

// Returns true once 0xDC has been written, that is when the EC may be in
// flash mode and must be told to leave it. A stopped channel says that the
// run must stop (a wait ran out, or a byte already waited on port 0x62 so
// 0xDC was held back).
bool bEnterFlashMode(QvxEnv& env, const RunOptions& options, EntryStyle style);

// The exit command, then 0xAE unless /k (and unless `enable_keyboard` is
// false, as after a failed check).
void vLeaveFlashMode(QvxEnv& env, const RunOptions& options, uint8_t exit_command,
                     bool enable_keyboard);

// Every stop (a wait that ran out, a byte that blocked 0xDC): the line
// naming it; 0xFC when 0xDC had gone out, never the resetting exit, since
// an EC that may hold a half-written flash or never entered flash mode must
// not be reset; then 0xAE unless /k. Each command has its own bound. Always
// gives exit value 1.
int iStopRun(QvxEnv& env, const RunOptions& options, bool entered);

}  // namespace qvx
