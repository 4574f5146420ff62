/*
 * Plays the EC's side of a byte-wide handshake with the host. A write fills the one-byte input
 * buffer, status reads or idle time make the firmware take it, and the handler for the current
 * mode queues answers that surface in the output buffer one at a time. In flash mode command bytes
 * are relayed to the SPI flash, which the window registers can also drive without the handshake.
 * Host mistakes are reported as violations and the model carries on.
 */
#include "sim/core/ec_firmware.h"
#include "sim/core/state_flags.h"

namespace sim {
namespace {

constexpr uint8_t kFlashAck = 0x33;
// Must match the length of queue_ and queue_requested_, because offer() uses it as the write bound
// for both.
constexpr uint8_t kQueueSize = 32;

// The four address registers are consecutive, so the distance from kRegWindow0 is the index into
// window_: 0x103D gives 2, which holds bits 16 to 23.
constexpr uint16_t kRegWindow0 = 0x103B;
constexpr uint16_t kRegWindow3 = 0x103E;
constexpr uint16_t kRegWindowData = 0x103F;

}  // namespace

EcFirmware::EcFirmware(Reporter& reporter, SpiFlash& flash, const Config& config,
                       const Faults& faults)
    : reporter_(reporter), flash_(flash), config_(config), faults_(faults) {
  space_[0] = config.ec_space_0;
  space_[1] = config.ec_space_1;
  for (int i = 0; i < 8; ++i) space_[0xD8 + i] = config.ec_version[i];
  clear_channel();
}

// Leaves outcome_ and space_ alone, so the recorded flash outcome and the host's ACPI writes
// survive an EC restart.
void EcFirmware::clear_channel() {
  if (flash_.selected()) flash_.deselect();
  flash_mode_ = 0;
  prep_ = 0;
  began_ = 0;
  ibf_ = 0;
  take_reads_left_ = 0;
  obf_ = 0;
  out_requested_ = 0;
  queue_count_ = 0;
  offer_reads_left_ = 0;
  last_was_command_ = 0;
  pending_operand_ = 0;
  acpi_state_ = 0;
  for (uint8_t& b : window_) b = 0;
  // Has to come after obf_ is cleared: inject_stale() does nothing while the output buffer is
  // full.
  if (faults_.stale_byte) inject_stale(faults_.stale_value);
}

void EcFirmware::reset() {
  ++resets_;
  clear_channel();
}

// A byte already waiting wins over the stale one. The stale byte is marked as not requested, so
// check_answer_read() does not count it as an unread answer.
void EcFirmware::inject_stale(uint8_t value) {
  if (obf_) return;
  obf_ = 1;
  out_byte_ = value;
  out_requested_ = 0;
}

uint8_t EcFirmware::peek_status() const {
  return static_cast<uint8_t>((obf_ ? kObf : 0) | (ibf_ ? kIbf : 0) |
                              (last_was_command_ ? kCmdFlag : 0));
}

// The value is sampled before the EC works, so the host sees the effect one read later. With
// ibf_reads at 2, the first two reads return IBF set, the second one also takes the byte, and the
// third shows IBF clear.
uint8_t EcFirmware::read_status() {
  const uint8_t value = peek_status();
  if (faults_.ec_silent) return value;
  // The EC works between two status reads: first it takes the host's byte,
  // then, on later reads, its answer shows up.
  if (ibf_) {
    if (take_reads_left_ > 0) --take_reads_left_;
    if (take_reads_left_ == 0) take();
  } else {
    advance_output();
  }
  return value;
}

uint8_t EcFirmware::read_data() {
  if (!obf_) {
    // With nothing owed to the host (no byte being taken, no answer queued,
    // no ACPI exchange under way) the read is a harmless probe of the port,
    // as the utility's decode check makes. Anything else is a host that did
    // not wait for OBF.
    const bool owed = ibf_ || queue_count_ > 0 || acpi_state_ != 0;
    if (owed) {
      reporter_.violation(ViolationKind::kEcDataReadObfClear, out_byte_);
    } else {
      reporter_.event(EventKind::kEcIdleDataRead, out_byte_);
    }
    return out_byte_;
  }
  obf_ = 0;
  out_requested_ = 0;
  const uint8_t value = out_byte_;
  // The next answer starts its own countdown when the previous one is collected. With obf_reads at
  // 0 it moves up at once and OBF is set again.
  if (queue_count_ > 0) {
    offer_reads_left_ = config_.obf_reads;
    if (offer_reads_left_ == 0) pop_output();
  }
  return value;
}

void EcFirmware::write_command(uint8_t value) {
  write_input(value, 1);
}

void EcFirmware::write_data(uint8_t value) {
  write_input(value, 0);
}

// A byte into the input buffer from either port; the command flag is the
// port's, as the hardware latches it.
void EcFirmware::write_input(uint8_t value, uint8_t is_command) {
  // The violation does not stop the write: the new byte replaces the untaken one and the countdown
  // starts again.
  if (ibf_) reporter_.violation(ViolationKind::kEcWriteWhileIbf, value);
  ibf_ = 1;
  in_byte_ = value;
  in_is_command_ = is_command;
  last_was_command_ = is_command;
  take_reads_left_ = config_.ibf_reads;
  // Stretches the wait for 0x91 as a flash-mode command. The pending_operand_ test leaves out a
  // 0x91 that is merely SPI payload.
  if (faults_.begin_take_reads != 0 && is_command && flash_mode_ && !pending_operand_ &&
      value == 0x91) {
    take_reads_left_ = faults_.begin_take_reads;
  }
  // With no delay the byte is handled inside the write itself, so the host does not see IBF set.
  if (take_reads_left_ == 0 && !faults_.ec_silent) take();
}

// Idle time is enough for the waiting byte whatever take_reads_left_ says, and for one answer at
// most, since that fills the output buffer. It does not shorten ack_delay_left_, which counts
// status reads.
void EcFirmware::run_idle() {
  if (faults_.ec_silent) return;
  if (ibf_) take();
  if (!obf_ && queue_count_ > 0 && ack_delay_left_ == 0) pop_output();
}

// Callers make sure that the queue holds something and the output buffer is empty. On an empty
// queue the decrement would wrap queue_count_ to 255.
void EcFirmware::pop_output() {
  out_byte_ = queue_[0];
  out_requested_ = queue_requested_[0];
  for (uint8_t i = 1; i < queue_count_; ++i) {
    queue_[i - 1] = queue_[i];
    queue_requested_[i - 1] = queue_requested_[i];
  }
  --queue_count_;
  obf_ = 1;
}

// The acknowledgement delay runs out before the normal countdown starts. With a delay of 2 and
// obf_reads at 1, two reads use up the delay, the third moves the byte up, and the fourth returns
// OBF set.
void EcFirmware::advance_output() {
  if (obf_ || queue_count_ == 0) return;
  if (ack_delay_left_ > 0) {
    --ack_delay_left_;
    return;
  }
  if (offer_reads_left_ > 0) --offer_reads_left_;
  if (offer_reads_left_ == 0) pop_output();
}

// Called before a new answer is offered, so that an earlier requested answer still in the buffer
// or the queue is reported.
void EcFirmware::check_answer_read() {
  bool unread = obf_ && out_requested_;
  for (uint8_t i = 0; i < queue_count_; ++i) unread = unread || queue_requested_[i];
  if (unread) reporter_.violation(ViolationKind::kEcOutputNotRead, obf_ ? out_byte_ : queue_[0]);
}

// An answer that finds the queue full is dropped silently. The countdown starts here just for an
// answer with nothing ahead of it; later ones get theirs in read_data().
void EcFirmware::offer(uint8_t value, bool requested) {
  if (queue_count_ >= kQueueSize) return;
  const bool first = !obf_ && queue_count_ == 0;
  queue_[queue_count_] = value;
  queue_requested_[queue_count_] = requested ? 1 : 0;
  ++queue_count_;
  if (first) {
    offer_reads_left_ = config_.obf_reads;
    if (offer_reads_left_ == 0 && ack_delay_left_ == 0) pop_output();
  }
}

void EcFirmware::take() {
  ibf_ = 0;
  if (in_is_command_) {
    command(in_byte_);
  } else {
    data(in_byte_);
  }
}

// The mode is looked up when the byte is taken, not when it was written.
void EcFirmware::command(uint8_t value) {
  if (flash_mode_) {
    flash_command(value);
  } else {
    normal_command(value);
  }
}

void EcFirmware::enter_flash_mode() {
  flash_mode_ = 1;
  pending_operand_ = 0;
  reporter_.event(EventKind::kFlashMode, 1);
}

void EcFirmware::leave_flash_mode() {
  flash_.deselect();
  flash_mode_ = 0;
  pending_operand_ = 0;
  reporter_.event(EventKind::kFlashMode, 0);
}

// Operands are checked first, or an SPI payload byte such as 0xFC would leave flash mode.
// Follow-mode bytes return from the first switch, before the command event is reported.
void EcFirmware::flash_command(uint8_t value) {
  if (pending_operand_) {
    // The byte after FOLLOW_SPI_CMD / FOLLOW_SPI_WRITE is clocked out on SPI,
    // whatever its value.
    pending_operand_ = 0;
    if (flash_.selected()) flash_.transfer(value, SpiDir::kWrite);
    return;
  }
  switch (value) {
    case 0x01:  // FOLLOW_ENABLE
      // Closing first makes a repeated enable start a new transaction instead of continuing the
      // open one.
      flash_.deselect();
      flash_.select();
      return;
    case 0x02:  // FOLLOW_SPI_CMD
    case 0x03:  // FOLLOW_SPI_WRITE
      if (!flash_.selected()) reporter_.violation(ViolationKind::kSpiNoTransaction, value);
      // The operand is awaited even when the flash is not selected, so the next byte is swallowed
      // and not run as a command.
      pending_operand_ = value;
      return;
    case 0x04:  // FOLLOW_SPI_READ
      check_answer_read();
      if (!flash_.selected()) {
        reporter_.violation(ViolationKind::kSpiNoTransaction, value);
        offer(0xFF, true);  // nothing drives the bus
      } else {
        // The flash is clocked when the command is taken, not when the host collects the answer.
        offer(flash_.transfer(0x00, SpiDir::kRead), true);
      }
      return;
    case 0x05:  // FOLLOW_DISABLE
      flash_.deselect();
      return;
    default:
      break;
  }
  reporter_.event(EventKind::kEcCommand, value, 1);
  switch (value) {
    case 0x91:  // EC_CMD_FLASH_BEGIN
      began_ = 1;
      outcome_ = static_cast<uint8_t>(FlashOutcome::kBegun);
      reporter_.event(EventKind::kFlashOutcome, outcome_);
      return;
    case 0x92:  // EC_CMD_FLASH_FAILED
      outcome_ = static_cast<uint8_t>(FlashOutcome::kFailed);
      reporter_.event(EventKind::kFlashOutcome, outcome_);
      return;
    case 0xFC:  // EC_CMD_EXIT_FLASH
      leave_flash_mode();
      return;
    case 0xFE:  // EC_CMD_EXIT_FLASH_RESET: the machine restarts the EC
      leave_flash_mode();
      // Just a flag here: the owner polls reset_requested() and restarts the EC from outside this
      // call.
      reset_pending_ = true;
      return;
    default:
      reporter_.violation(ViolationKind::kEcUnknownCommand, value);
      return;
  }
}

void EcFirmware::normal_command(uint8_t value) {
  reporter_.event(EventKind::kEcCommand, value, 0);
  if (acpi_state_ != 0) {
    // A command where the ACPI read or write wanted its address or data byte.
    reporter_.violation(ViolationKind::kEcUnknownCommand, value);
    // The ACPI exchange is dropped but the command still runs: 0x80 followed by 0xA0 records a
    // violation and then the done outcome.
    acpi_state_ = 0;
  }
  switch (value) {
    case 0xDC:                                      // EC_CMD_ENTER_FLASH
      // The refusal is silent, so the host gets no acknowledgement and flash mode stays off. prep_
      // is kept until a reset, so one preparatory command also covers later attempts.
      if (config_.prep_required && !prep_) return;  // this EC wants 0xDD/0xDE first
      if (faults_.ack == AckFault::kMissing) return;
      check_answer_read();
      if (faults_.ack == AckFault::kWrong) {
        offer(faults_.wrong_ack, true);
        reporter_.event(EventKind::kEcAnswer, faults_.wrong_ack);
        return;
      }
      // At most 31 noise bytes are offered, which leaves a slot for the acknowledgement when the
      // queue starts empty.
      for (uint8_t i = 0; i < faults_.ack_noise && i < kQueueSize - 1; ++i) {
        offer(faults_.noise_byte, true);
      }
      // The delay applies when the acknowledgement is the first byte out; behind noise or unread
      // output it is paced like other answers. It must be set before offer(), which could
      // otherwise move the byte up at once.
      if (queue_count_ == 0 && !obf_) ack_delay_left_ = faults_.ack_delay_reads;
      offer(kFlashAck, true);
      reporter_.event(EventKind::kEcAnswer, kFlashAck);
      enter_flash_mode();
      return;
    case 0xDD:  // EC_CMD_FLASH_PREP_E
    case 0xDE:  // EC_CMD_FLASH_PREP
      prep_ = value;
      return;
    case 0x80:  // ACPI read: the address byte follows on the data port
      acpi_state_ = 1;
      return;
    case 0x81:  // ACPI write: address, then data on the data port
      acpi_state_ = 2;
      return;
    case 0xA0:  // EC_CMD_FLASH_DONE: the EC records the update as complete
      outcome_ = static_cast<uint8_t>(FlashOutcome::kDone);
      reporter_.event(EventKind::kFlashOutcome, outcome_);
      return;
    case 0xFC:
      // A host that never saw the acknowledgement cannot know whether the
      // EC entered flash mode; leaving it must be safe either way.
      reporter_.event(EventKind::kEcIdleExit, value);
      return;
    // These have a meaning in flash mode but no effect here; 0xFE, for one, does not restart the
    // EC.
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x91:
    case 0x92:
    case 0xFE:
      reporter_.violation(ViolationKind::kFollowOutsideFlashMode, value);
      return;
    default:
      reporter_.violation(ViolationKind::kEcUnknownCommand, value);
      return;
  }
}

// Steps through the ACPI exchange one byte at a time. A write of 0x81, then 0x40 and 0x07 on the
// data port, goes through states 2 and 3, stores 7 in space_[0x40] and returns to 0.
void EcFirmware::data(uint8_t value) {
  reporter_.event(EventKind::kEcDataWrite, value);
  switch (acpi_state_) {
    case 1:
      acpi_state_ = 0;
      check_answer_read();
      offer(space_[value], true);
      reporter_.event(EventKind::kAcpiRead, space_[value], 0, 0, value);
      return;
    case 2:
      acpi_address_ = value;
      acpi_state_ = 3;
      return;
    case 3:
      space_[acpi_address_] = value;
      acpi_state_ = 0;
      reporter_.event(EventKind::kAcpiWrite, value, 0, 0, acpi_address_);
      return;
    default:
      // normal_command() zeroes acpi_state_ before flash mode can be entered, so data bytes sent
      // in flash mode end up here too.
      reporter_.violation(ViolationKind::kEcUnexpectedData, value);
      return;
  }
}

// Least significant byte first: FF, FE, FF, 0F in window_ gives 0x0FFFFEFF, which is
// kSpiWindowEnd.
uint32_t EcFirmware::window_address() const {
  return static_cast<uint32_t>(window_[0]) | (static_cast<uint32_t>(window_[1]) << 8) |
         (static_cast<uint32_t>(window_[2]) << 16) | (static_cast<uint32_t>(window_[3]) << 24);
}

uint8_t EcFirmware::read_register(uint16_t address) {
  if (address >= kRegWindow0 && address <= kRegWindow3) return window_[address - kRegWindow0];
  if (address == kRegWindowData) {
    const uint32_t window = window_address();
    // A read does not clock the flash. It repeats the byte latched by the last write, so the host
    // must write again to fetch the next one.
    if (window == kSpiWindowXfer) return xfer_latch_;
    if (window == kSpiWindowEnd) return 0xFF;
  }
  return 0x00;  // EC memory beyond the window is not modelled
}

void EcFirmware::write_register(uint16_t address, uint8_t value) {
  if (address >= kRegWindow0 && address <= kRegWindow3) {
    window_[address - kRegWindow0] = value;
    return;
  }
  if (address != kRegWindowData) return;
  const uint32_t window = window_address();
  if (window == kSpiWindowEnd) {
    flash_.deselect(kSpiViaWindow);
  } else if (window == kSpiWindowXfer) {
    // The first byte after the end of a transaction selects the flash.
    if (!flash_.selected()) flash_.select();
    xfer_latch_ = flash_.transfer(value, SpiDir::kExchange);
  }
}

// Returns the first problem found, as a string literal the caller must not free. The queue_count_
// check has to precede the loop, which would otherwise run past the arrays.
const char* EcFirmware::state_problem() const {
  const StateFlag flags[] = {{flash_mode_, "ec.flash_mode is neither 0 nor 1"},
                             {began_, "ec.began is neither 0 nor 1"},
                             {ibf_, "ec.ibf is neither 0 nor 1"},
                             {in_is_command_, "ec.in_is_command is neither 0 nor 1"},
                             {obf_, "ec.obf is neither 0 nor 1"},
                             {out_requested_, "ec.out_requested is neither 0 nor 1"},
                             {last_was_command_, "ec.last_was_command is neither 0 nor 1"}};
  if (const char* problem = first_bad_flag(flags)) return problem;
  if (outcome_ > static_cast<uint8_t>(FlashOutcome::kDone)) return "ec.outcome is not 0 to 3";
  if (prep_ != 0 && prep_ != 0xDD && prep_ != 0xDE) return "ec.prep is neither 0, 0xdd nor 0xde";
  if (queue_count_ > kQueueSize) {
    return "ec.queue_count is more than the 32 answers the EC queues";
  }
  for (uint8_t i = 0; i < queue_count_; ++i) {
    if (queue_requested_[i] > 1) return "ec.queue_requested holds a value other than 0 or 1";
  }
  if (out_requested_ && !obf_) {
    return "ec.out_requested is set while the output buffer is empty (ec.obf=0)";
  }
  if (pending_operand_ != 0 && pending_operand_ != 0x02 && pending_operand_ != 0x03) {
    return "ec.pending_operand is neither 0, 2 nor 3";
  }
  if (pending_operand_ != 0 && !flash_mode_) return "ec.pending_operand is set outside flash mode";
  if (acpi_state_ > 3) return "ec.acpi_state is not 0 to 3";
  return nullptr;
}

}  // namespace sim
