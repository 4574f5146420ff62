#pragma once
// Leaving flash mode after a run stopped. A FlashModeScope knows how far the
// entry into flash mode got and how its program leaves it, so every stop
// path leaves the same way and none forgets to.
#include <stdint.h>

#include "ec/console.h"
#include "ec/flash_protocol.h"
#include "ec/handshake.h"
#include "ec/spi_transaction.h"

namespace ec {

// What goes out to leave flash mode from one depth of entry: the bytes, each
// with a bound of its own, then a pause (0: none).
struct ExitSequence {
  uint8_t bytes[3];
  uint8_t count;
  uint32_t pause_us;
};

// How a program leaves flash mode after a stop.
struct LeavePolicy {
  ExitSequence entered;      // the EC acknowledged flash mode
  ExitSequence unconfirmed;  // EC_CMD_ENTER_FLASH went out, no acknowledgement came
  // Printed for each byte the EC did not take, the byte its one argument;
  // null: not told.
  const char* unsent_line;
};

// The Windows and UEFI tools: end follow mode, leave, pause 200 ms; only the
// exit command when the entry was never acknowledged. The stop line already
// said the EC does not answer, so a byte that did not go out is not told.
inline constexpr LeavePolicy FLASH_RUN_LEAVE{
    {{FOLLOW_ENABLE, FOLLOW_DISABLE, EC_CMD_EXIT_FLASH}, 3, FLASH_EXIT_PAUSE_US},
    {{EC_CMD_EXIT_FLASH}, 1, 0},
    nullptr,
};

class FlashModeScope {
 public:
  FlashModeScope(EcChannel& channel, Console& console, const LeavePolicy& policy)
      : channel_(channel), console_(console), policy_(policy) {}
  // The backstop for a path that stopped without calling leave().
  ~FlashModeScope() { leave(); }
  FlashModeScope(const FlashModeScope&) = delete;
  FlashModeScope& operator=(const FlashModeScope&) = delete;

  // How far the entry got.
  void reached(FlashEntry entry) { entry_ = entry; }
  FlashEntry entry() const { return entry_; }
  // The run leaves flash mode its own way from here on; leave() then sends
  // nothing, so no exit goes out twice.
  void left() { entry_ = FlashEntry::not_sent; }

  // After a stop: the policy's bytes for how far the entry got, the channel
  // resumed for each so that one byte's time-out does not keep the next
  // back, then the pause. The channel is left stopped, as the run is.
  // Nothing once left, or when flash-mode entry never went out.
  void leave();

 private:
  EcChannel& channel_;
  Console& console_;
  const LeavePolicy& policy_;
  FlashEntry entry_ = FlashEntry::not_sent;
};

}  // namespace ec
