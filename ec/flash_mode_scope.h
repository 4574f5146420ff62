#pragma once
// Leaving flash mode after a stop: one scope per run knows how far the entry
// got and how its program leaves, so no stop path forgets the exit.
#include <stdint.h>

#include "ec/console.h"
#include "ec/flash_protocol.h"
#include "ec/handshake.h"
#include "ec/spi_transaction.h"

namespace ec {

// The bytes that leave flash mode from one depth of entry, then a pause (0: none).
struct ExitSequence {
  uint8_t bytes[3];
  uint8_t count;
  uint32_t pause_us;
};

struct LeavePolicy {
  ExitSequence entered;      // the EC acknowledged flash mode
  ExitSequence unconfirmed;  // EC_CMD_ENTER_FLASH went out, no acknowledgement
  const char* unsent_line;   // printed with each byte the EC did not take; null: nothing
};

class FlashModeScope {
 public:
  FlashModeScope(EcChannel& channel, Console& console, const LeavePolicy& policy)
      : channel_(channel), console_(console), policy_(policy) {}
  // The backstop for a path that forgot; no one is left to tell, and the
  // state line says whether the EC may still be in flash mode.
  ~FlashModeScope() { (void)leave(); }
  FlashModeScope(const FlashModeScope&) = delete;
  FlashModeScope& operator=(const FlashModeScope&) = delete;

  void reached(FlashEntry entry) { entry_ = entry; }
  // The run leaves flash mode its own way from here on: leave() sends nothing.
  void left() { entry_ = FlashEntry::not_sent; }
  // How far the entry got, as long as the run has not left flash mode.
  FlashEntry entry() const { return entry_; }
  // After a stop: the policy's bytes for how far the entry got, the channel
  // resumed for each (one byte's time-out never keeps the next back), the
  // pause; the channel is left stopped, as the run is. Once only. True when
  // every byte went out (or there was nothing to leave): the state line
  // says whether the EC may still be in flash mode.
  [[nodiscard]] bool leave();

 private:
  EcChannel& channel_;
  Console& console_;
  const LeavePolicy& policy_;
  FlashEntry entry_ = FlashEntry::not_sent;
};

}  // namespace ec
