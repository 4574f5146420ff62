/*
 * Sends the exit bytes that match how far the entry got, printing each unsent one, and leaves the
 * channel stopped.
 */
#include "ec/flash_mode_scope.h"

#include "ec/format.h"

namespace ec {

bool FlashModeScope::leave() {
  if (entry_ == FlashEntry::not_sent) return true;
  const ExitSequence& exit = entry_ == FlashEntry::entered ? policy_.entered : policy_.unconfirmed;
  // Cleared before any byte goes out, so the destructor's later call returns at once.
  entry_ = FlashEntry::not_sent;
  bool whole = true;
  for (uint8_t i = 0; i < exit.count; ++i) {
    channel_.resume();
    const bool sent = ec_send_command(channel_, exit.bytes[i]) == EFI_SUCCESS;
    whole = whole && sent;
    if (!sent && policy_.unsent_line != nullptr)
      print(console_, policy_.unsent_line, exit.bytes[i]);
  }
  if (exit.pause_us != 0) channel_.clock().pause_us(exit.pause_us);
  channel_.stop();
  return whole;
}

}  // namespace ec
