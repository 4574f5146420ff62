/*
 * Models the keyboard controller's handshake. A command byte sits in the input buffer with IBF set
 * until enough status reads or an idle period let take() act on it, while preloaded output bytes
 * are drained through the data port. Protocol mistakes are reported, but the access still goes
 * ahead.
 */
#include "sim/core/kbc.h"
#include "sim/core/state_flags.h"

namespace sim {
namespace {

// Status bits besides OBF/IBF: system flag and keyboard not inhibited.
constexpr uint8_t kKbcStatusBase = 0x14;

}  // namespace

Kbc::Kbc(Reporter& reporter, const Config& config, const Faults& faults)
    : reporter_(reporter), config_(config), faults_(faults) {
  reset();
}

// Also run by the constructor. It refills the output bytes from the configuration, so bytes
// already drained are pending again. in_byte_ keeps its old value, because take() runs only while
// ibf_ is set.
void Kbc::reset() {
  enabled_ = 1;
  ibf_ = 0;
  take_reads_left_ = 0;
  last_was_command_ = 0;
  pending_count_ =
      config_.kbc_pending_count <= kMaxKbcPending ? config_.kbc_pending_count : kMaxKbcPending;
  for (uint8_t i = 0; i < pending_count_; ++i) pending_[i] = config_.kbc_pending[i];
  pending_next_ = 0;
}

uint8_t Kbc::peek_status() const {
  return static_cast<uint8_t>(kKbcStatusBase | (pending() ? 0x01 : 0) | (ibf_ ? 0x02 : 0) |
                              (last_was_command_ ? 0x08 : 0));
}

uint8_t Kbc::read_status() {
  // Sampled before the countdown, so the read that completes the wait still shows IBF. With
  // ibf_reads at 2, two reads return it set and the third returns it clear.
  const uint8_t value = peek_status();
  if (ibf_ && !faults_.ec_silent) {
    if (take_reads_left_ > 0) --take_reads_left_;
    if (take_reads_left_ == 0) take();
  }
  return value;
}

uint8_t Kbc::read_data() {
  if (!pending()) {
    reporter_.violation(ViolationKind::kKbcDataReadObfClear, 0);
    return 0x00;
  }
  return pending_[pending_next_++];
}

void Kbc::write_command(uint8_t value) {
  if (ibf_) reporter_.violation(ViolationKind::kKbcWriteWhileIbf, value);
  if (pending()) reporter_.violation(ViolationKind::kKbcOutputPending, value);
  ibf_ = 1;
  in_byte_ = value;
  last_was_command_ = 1;
  take_reads_left_ = config_.ibf_reads;
  if (take_reads_left_ == 0 && !faults_.ec_silent) take();
}

void Kbc::write_data(uint8_t value) {
  last_was_command_ = 0;
  reporter_.violation(ViolationKind::kKbcUnexpectedData, value);
}

void Kbc::run_idle() {
  // Idle time skips whatever remains of the status-read countdown.
  if (ibf_ && !faults_.ec_silent) take();
}

void Kbc::take() {
  ibf_ = 0;
  reporter_.event(EventKind::kKbcCommand, in_byte_);
  switch (in_byte_) {
    case 0xAD:  // KBC_CMD_DISABLE_KBD
      enabled_ = 0;
      return;
    case 0xAE:  // KBC_CMD_ENABLE_KBD
      enabled_ = 1;
      return;
    default:
      reporter_.violation(ViolationKind::kKbcUnknownCommand, in_byte_);
      return;
  }
}

const char* Kbc::state_problem() const {
  const StateFlag flags[] = {{enabled_, "kbc.enabled is neither 0 nor 1"},
                             {ibf_, "kbc.ibf is neither 0 nor 1"},
                             {last_was_command_, "kbc.last_was_command is neither 0 nor 1"}};
  if (const char* problem = first_bad_flag(flags)) return problem;
  if (pending_count_ > kMaxKbcPending) {
    return "kbc.pending_count is more than the 16 bytes the keyboard controller holds";
  }
  // Equal values mean fully drained. Past that, pending() would wrap: count 2 and next 3 give 255,
  // and read_data() would run beyond the array.
  if (pending_next_ > pending_count_) return "kbc.pending_next is past kbc.pending_count";
  return nullptr;
}

}  // namespace sim
