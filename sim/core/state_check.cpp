// Whether a loaded state is one the machine can be in. Every value of a
// saved state fits its type, but some only make sense together: a count
// must stay within its buffer, a transaction in progress must be one the
// chip takes, a flag is 0 or 1. The model relies on these everywhere, so a
// state that breaks one is refused as a whole.
#include "sim/core/machine.h"

namespace sim {
namespace {

// One row of a flag table: a loaded byte and the message to return when it is neither 0 nor 1. The
// message doubles as the result, so it must be a string that outlives the call; the tables use
// literals.
struct Flag {
  uint8_t value;
  const char* problem;
};

// Walks the rows in order and returns the message of the first bad one, so the order of a table
// decides which of several problems is reported. N is deduced from the array, so a new row needs
// no count to be updated.
template <size_t N>
const char* first_bad_flag(const Flag (&flags)[N]) {
  for (const Flag& flag : flags) {
    if (flag.value > 1) return flag.problem;
  }
  return nullptr;
}

constexpr uint8_t kEcQueueSize = 32;  // answers the EC queues behind its output buffer

}  // namespace

// pending_next_ may equal pending_count_, so 0 and 0 pass; only an index beyond the count is
// refused.
const char* Kbc::state_problem() const {
  const Flag flags[] = {{enabled_, "kbc.enabled is neither 0 nor 1"},
                        {ibf_, "kbc.ibf is neither 0 nor 1"},
                        {last_was_command_, "kbc.last_was_command is neither 0 nor 1"}};
  if (const char* problem = first_bad_flag(flags)) return problem;
  if (pending_count_ > kMaxKbcPending) {
    return "kbc.pending_count is more than the 16 bytes the keyboard controller holds";
  }
  if (pending_next_ > pending_count_) return "kbc.pending_next is past kbc.pending_count";
  return nullptr;
}

// The tests build on each other: the flags are known to be 0 or 1 before they are used as
// conditions further down, and the queue count is bounded before it limits a loop.
const char* EcFirmware::state_problem() const {
  const Flag flags[] = {{flash_mode_, "ec.flash_mode is neither 0 nor 1"},
                        {began_, "ec.began is neither 0 nor 1"},
                        {ibf_, "ec.ibf is neither 0 nor 1"},
                        {in_is_command_, "ec.in_is_command is neither 0 nor 1"},
                        {obf_, "ec.obf is neither 0 nor 1"},
                        {out_requested_, "ec.out_requested is neither 0 nor 1"},
                        {last_was_command_, "ec.last_was_command is neither 0 nor 1"}};
  if (const char* problem = first_bad_flag(flags)) return problem;
  if (outcome_ > static_cast<uint8_t>(FlashOutcome::kDone)) return "ec.outcome is not 0 to 3";
  if (prep_ != 0 && prep_ != 0xDD && prep_ != 0xDE) return "ec.prep is neither 0, 0xdd nor 0xde";
  if (queue_count_ > kEcQueueSize) {
    return "ec.queue_count is more than the 32 answers the EC queues";
  }
  // Needs the count test above, which keeps i within 0 to 31. Entries past queue_count_ are not
  // looked at, so leftovers there do not refuse a state.
  for (uint8_t i = 0; i < queue_count_; ++i) {
    if (queue_requested_[i] > 1) return "ec.queue_requested holds a value other than 0 or 1";
  }
  // A requested answer has to be sitting in the output buffer, so out_requested_ implies obf_. The
  // reverse is allowed: a full buffer may hold an answer nobody requested.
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

const char* SuperIo::state_problem() const {
  if (open_ > 1) return "superio.open is neither 0 nor 1";
  // 3 is the highest count that can be stored, because the fourth matching byte opens the space
  // and sets the count back to 0.
  if (key_progress_ > 3) return "superio.key_progress is past the four bytes of the entry key";
  if (open_ && key_progress_ != 0) {
    return "superio.key_progress is set while the configuration space is open";
  }
  return nullptr;
}

// Works from the outside in: ranges that hold at any time, then the auto-increment state, then,
// only while the chip is selected, whether the transaction fields agree with each other and with
// the opcode.
const char* SpiFlash::state_problem() const {
  // visit() casts the loaded byte to the enum unchecked, so this is where a value such as 7 is
  // caught, before phase_ is compared with named phases below.
  if (static_cast<uint8_t>(phase_) > static_cast<uint8_t>(Phase::kIgnored)) {
    return "spi.phase is not 0 to 3";
  }
  if (static_cast<uint8_t>(kind_) > static_cast<uint8_t>(Kind::kInputData)) {
    return "spi.kind is not 0 to 2";
  }
  if (address_ > 0xFFFFFFu || log_address_ > 0xFFFFFFu) {
    return "spi.address or spi.log_address is wider than 24 bits";
  }
  // Tested even when no auto-increment sequence runs, so an idle state also needs an address below
  // the chip's size.
  if (aai_address_ >= chip_.size) return "spi.aai_address lies beyond the flash";
  if (aai_opcode_ != 0) {
    Kind kind;
    uint8_t input;
    const bool aai = aai_opcode_ == 0xAD || aai_opcode_ == 0xAF;
    // Asks for the shape with continuation set to true, since a running sequence goes on with
    // cycles that carry no address. Only the yes or no counts here; kind and input are not used.
    if (!aai || !opcode_shape(aai_opcode_, true, &kind, &input)) {
      return "spi.aai_opcode is not an auto-increment opcode this flash chip takes";
    }
  }
  const uint8_t armed[] = {armed_, armed_before_};
  for (uint8_t a : armed) {
    if (a != 0 && a != 0x06 && a != 0x50) {
      return "spi.armed or spi.armed_before is neither 0, 0x06 nor 0x50";
    }
  }
  // With the chip deselected, the remaining fields describe no running transaction and may hold
  // anything that passed the tests above.
  if (!selected_) return nullptr;
  // The transaction in progress.
  if (address_valid_ != (input_count_ >= 3)) {
    return "spi.address_valid does not match spi.input_count";
  }
  // The opcode is matched against the chip only in the input and data phases. In kOpcode and
  // kIgnored there is no accepted opcode whose shape could be compared.
  if (phase_ != Phase::kInput && phase_ != Phase::kData) return nullptr;
  Kind kind;
  uint8_t input = 0;
  // Derives the shape afresh from the opcode and this chip's preset, so the saved kind and counts
  // are judged against the chip and not against each other alone.
  if (!opcode_shape(opcode_, continuation_, &kind, &input)) {
    return "spi.opcode of the transaction in progress is not one this flash chip takes";
  }
  if (continuation_ && aai_opcode_ != opcode_) {
    return "spi.continuation is set outside an auto-increment sequence of spi.opcode";
  }
  if (kind != kind_) return "spi.kind does not match spi.opcode";
  // Received plus outstanding bytes must give the full input. If an opcode takes 4 bytes before
  // its data, a count of 1 needs 3 outstanding; 1 and 2 are refused.
  if (static_cast<uint32_t>(input_count_) + input_needed_ != input) {
    return "spi.input_count and spi.input_needed do not add up to what spi.opcode takes";
  }
  // Holds in both directions: the input phase needs at least one byte outstanding, and the data
  // phase needs none.
  if ((phase_ == Phase::kInput) != (input_needed_ > 0)) {
    return "spi.phase does not match spi.input_needed";
  }
  if (phase_ == Phase::kInput && (data_count_ != 0 || out_index_ != 0)) {
    return "spi.data_count is set before the address of the transaction is complete";
  }
  if (kind_ == Kind::kOutput && out_index_ != data_count_) {
    return "spi.out_index does not match spi.data_count";
  }
  return nullptr;
}

// Returns the first problem found, going from the machine's own flags through flash, EC and Super
// I/O to the keyboard controller. Null means that all of them passed.
const char* Machine::state_problem() const {
  const Flag flags[] = {{powered_off_, "powered_off is neither 0 nor 1"},
                        {dead_, "dead is neither 0 nor 1"}};
  if (const char* problem = first_bad_flag(flags)) return problem;
  // The configuration carries its own pending count, separate from the one Kbc tests, so it needs
  // the same bound.
  if (config_.kbc_pending_count > kMaxKbcPending) {
    return "config.kbc_pending_count is more than the 16 bytes the keyboard controller holds";
  }
  if (const char* problem = spi_.state_problem()) return problem;
  if (const char* problem = ec_.state_problem()) return problem;
  if (const char* problem = sio_.state_problem()) return problem;
  return kbc_.state_problem();
}

}  // namespace sim
