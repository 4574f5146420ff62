#pragma once
// The flash-mode entry and exit of the flash flow and of the test and
// protect modes: keyboard controller off, the preparatory command of the
// older chips, 0xDC and its acknowledgement; on the way out the exit
// command and the keyboard controller on again.
#include <stdint.h>

#include "ec/flash_mode_scope.h"
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// EC chips that want a preparatory command before flash-mode entry.
inline constexpr uint16_t QVX_PREP_CHIPS[] = {0x5D14, 0x5D15, 0x5D1B};

inline constexpr bool chip_wants_prep(uint16_t chip_id) {
  for (const uint16_t id : QVX_PREP_CHIPS) {
    if (id == chip_id) return true;
  }
  return false;
}

// qvx leaves flash mode after a stop with 0xFC alone, whether or not 0xDC
// was acknowledged (it goes on in flash mode whatever the answer was), never
// the resetting exit: an EC that may hold a half-written flash or never entered
// flash mode must not be reset. An exit the EC did not take is told.
inline constexpr ec::LeavePolicy QVX_LEAVE{
    {{ec::EC_CMD_EXIT_FLASH}, 1, 0},
    {{ec::EC_CMD_EXIT_FLASH}, 1, 0},
    "\n\rTime out: flash mode could not be left (command 0x%02X).\n\r",
};

enum class EntryStyle : uint8_t {
  flash_flow,   // "Send KB Cmd" only when the command goes out; 0xDC line before the prep
  test_protect  // "Send KB Cmd" always; 0xDC line after the prep
};

// How flash-mode entry ended.
enum class EntryResult : uint8_t {
  entered,  // 0xDC was answered with 0x33
  refused,  // answered with another byte: told, flash mode left, the state line printed
  stopped,  // the channel stopped: a wait ran out, or a byte already waited
            // on port 0x62 so 0xDC was held back; the mode calls stop_run
};

// `flash` learns when 0xDC has been written, that is when the EC may be in
// flash mode and must be told to leave it. After a wrong answer nothing
// read from the EC can be trusted (the byte may have been a stray one,
// with the real answer queued behind it, so that every later byte would be
// the one before): the mode stops before its first erase or status write,
// with "EC ACK Fail." and a line that names the answer and ends with
// `untouched` (what the mode left as it was, "nothing was erased"), then
// as refuse_in_flash_mode says. The caller's exit value is then 1.
[[nodiscard]] EntryResult enter_flash_mode(QvxEnv& env, const RunOptions& options, EntryStyle style,
                                           ec::FlashModeScope& flash, const char* untouched);

// A refusal once 0xDC has gone out, its line printed and noted as the run's
// reason (note_reason): flash mode left with 0xFC (never the resetting exit:
// nothing was changed, and the EC may not be in flash mode), then 0xAE
// unless /k, then the state line. An exit that runs out makes it a stop
// (stop_run). Always gives exit value 1.
int refuse_in_flash_mode(QvxEnv& env, const RunOptions& options, ec::FlashModeScope& flash);

// After the read of 0xDC's answer: no answer (the channel stopped) or a
// byte other than 0x33 marks the run's state as finding the EC out of its
// normal mode.
void note_answer(QvxEnv& env, uint8_t ack);

// flash.reached(reached), and the run's state learns it too.
void note_entry(QvxEnv& env, ec::FlashModeScope& flash, ec::FlashEntry reached);

// The exit command, then 0xAE unless /k (and unless `enable_keyboard` is
// false, as after a failed check). `flash` is left from here on.
void leave_flash_mode(QvxEnv& env, const RunOptions& options, ec::FlashModeScope& flash,
                      uint8_t exit_command, bool enable_keyboard);

// Every stop (a wait that ran out, a byte that blocked 0xDC): the line
// naming it; flash mode left as QVX_LEAVE says unless the run had left it
// already; then 0xAE unless /k or unless the way out already tried it (its
// time-out is the stop); then the state line. Each command has its own
// bound. Always gives exit value 1.
int stop_run(QvxEnv& env, const RunOptions& options, ec::FlashModeScope& flash);

}  // namespace qvx
