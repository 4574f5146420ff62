// The 96 KB flash run: one body for both tools, the differences taken from
// an UpdateForm.
#include "ec/flash_update.h"

#include <stdarg.h>

#include "ec/flash_mode_scope.h"
#include "ec/flash_protocol.h"
#include "ec/flash_update_form.h"
#include "ec/format.h"
#include "ec/handshake.h"
#include "ec/spi_transaction.h"
#include "ec/stop_state.h"
#include "ec/superio.h"

namespace ec {
namespace {

// Where the run is; describe() joins it with at_ to form the closing words of a stop line.
enum class Phase : uint8_t { entering, erasing, programming, verifying, leaving };
enum class Reason : uint8_t { status_wait, no_ack, busy };

// The phase as the run's record names it.
const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::entering:
      return "entering";
    case Phase::erasing:
      return "erasing";
    case Phase::programming:
      return "programming";
    case Phase::verifying:
      return "verifying";
    case Phase::leaving:
      break;
  }
  return "leaving";
}

// The form's texts are data, not literals: printed through these, which
// carry no format attribute.
void emit(Console& console, const char* text, ...) {
  va_list args;
  va_start(args, text);
  vprint(console, text, args);
  va_end(args);
}
void emit(Console& console, const char16_t* text, ...) {
  va_list args;
  va_start(args, text);
  vwprint(console, text, args);
  va_end(args);
}

// The state line, with the longest next step and a differing address.
constexpr size_t kStateLineSize = 400;

// A printed line (ASCII, without a conversion) as the record keeps it: the
// text without the line ends around it.
template <typename Char>
void line_of(const Char* text, char* out, size_t capacity) {
  size_t n = 0;
  if (text != nullptr) {
    while (*text == '\r' || *text == '\n') ++text;
    for (; *text != 0 && n + 1 < capacity; ++text) out[n++] = static_cast<char>(*text);
  }
  while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n')) --n;
  out[n] = '\0';
}

// Truncates, and stays below 100 for the progress lines: the last one in each phase is for
// 0x17000, where 9,420,800 / 98,304 gives 95.
int percent_of(uint32_t address) {
  return static_cast<int>(100ull * address / FLASH_REGION_SIZE);
}

class Run {
 public:
  Run(const UpdateForm& form, Ports& ports, Clock& clock, Console& console,
      const PortContext& context, ChannelPorts& where, ImageBytes image, RunResult* result)
      : form_(form),
        ports_(ports),
        clock_(clock),
        console_(console),
        context_(context),
        where_(where),
        channel_(ports, clock, where, form.channel, context.obf_mask, context.ibf_mask),
        flash_mode_(channel_, console, form.leave),
        image_(image),
        result_(result) {}

  UpdateOutcome go() {
    prepare();
    const UpdateOutcome outcome =
        !enter() || !erase_all() || !program_all() || !verify_all() ? stop() : finish();
    if (result_ != nullptr) {
      result_->outcome = outcome == UpdateOutcome::passed          ? RunOutcome::flashed
                         : outcome == UpdateOutcome::verify_failed ? RunOutcome::verify_failed
                                                                   : RunOutcome::stopped;
      result_->state = state_;
    }
    return outcome;
  }

 private:
  // One line of the form's, picked by name from either language; a line the
  // form leaves null is not printed. A progress line stays open until the
  // next line.
  template <typename Pick, typename... Args>
  void say(Pick pick, Args... args) {
    if (form_.wide_texts != nullptr) {
      if (const char16_t* text = pick(*form_.wide_texts)) emit(console_, text, args...);
    } else if (form_.narrow_texts != nullptr) {
      if (const char* text = pick(*form_.narrow_texts)) emit(console_, text, args...);
    }
    progress_open_ = false;
  }
  template <typename Pick>
  void progress(Pick pick, int percent) {
    say(pick, percent);
    progress_open_ = true;
  }

  void set_colour(uint8_t attribute) {
    if (form_.colours) console_.set_attribute(attribute);
  }

  void prepare() {
    if (form_.auxiliary_writes) {
      ports_.write(AUX_PORT_302, 0x13);
      ports_.write(AUX_PORT_303, 0x32);
      clock_.pause_us(AUX_FIRST_PAUSE_US);
      ports_.write(AUX_PORT_302, 0x12);
      ports_.write(AUX_PORT_303, 0x40);
      clock_.pause_us(AUX_SECOND_PAUSE_US);
    }
    const uint8_t mask = ports_.read(PIC_MASK_PORT);
    ports_.write(PIC_MASK_PORT, static_cast<uint8_t>(mask | PIC_MASK_KEYBOARD));
    if (form_.switch_port_variables) set_flash_position(where_);
    pmc_relocate(ports_, context_);
  }

  // Whether a failed entry showed the EC out of its normal mode: 0xDC went
  // out and no acknowledgement came (none, or another byte), or a byte
  // already waited so that 0xDC was held back. An EC that did not take the
  // command byte (IBF kept set) shows nothing of the kind.
  bool ec_not_in_normal_mode(EfiStatus status, FlashEntry reached) const {
    const WaitFailure& failure = channel_.last_failure();
    const bool on_obf = failure.happened && failure.mask == context_.obf_mask;
    if (reached == FlashEntry::not_sent) return on_obf && !failure.wanted_set;
    return status == EFI_TIMEOUT || (on_obf && failure.wanted_set);
  }

  bool enter() {
    phase_ = Phase::entering;
    FlashEntry reached = FlashEntry::not_sent;
    const EfiStatus status = enter_flash_mode(channel_, form_.ack, reached);
    flash_mode_.reached(reached);
    state_.entry = reached;
    state_.earlier_run = status != EFI_SUCCESS && ec_not_in_normal_mode(status, reached);
    // 0xDC that never went out is told by the wait that held it back.
    if (status == EFI_ABORTED || reached == FlashEntry::not_sent) return channel_failed();
    if (status != EFI_SUCCESS) return failed(Reason::no_ack);
    // In flash mode a byte that did not go out would shift the follow-mode
    // stream (an image byte could reach the EC as a command), so every form
    // stops at the first wait that runs out from here on.
    channel_.stop_after_timeout();
    set_colour(ATTR_LIGHT_GREEN);
    return true;
  }

  // Write enable, then `opcode` at `address`: how a sector erase and a page
  // program begin. In flash mode a wait that runs out stops the channel (and
  // every later byte with it), so the callers look at stopped() once after
  // the sequence instead of at each status: a status that is not success
  // here is always a stopped channel.
  void write_at(uint8_t opcode, uint32_t address) {
    (void)spi_command(channel_, SPI_WREN);
    (void)spi_command(channel_, opcode);
    (void)spi_address(channel_, address);
  }

  bool erase_all() {
    phase_ = Phase::erasing;
    for (uint32_t a = 0; a < FLASH_REGION_SIZE; a += FLASH_SECTOR_SIZE) {
      at_ = a;
      write_at(SPI_SE_4K, a);
      if (channel_.stopped()) return channel_failed();
      state_.note_erase(a, FLASH_SECTOR_SIZE);
      if (!poll(wait_erase_done(channel_, form_.busy_poll_us))) return false;
      (void)ec_send_command(channel_, FOLLOW_ENABLE);  // told by stopped(), as in write_at
      if (channel_.stopped()) return channel_failed();
      progress([](const auto& t) { return t.erase_progress; }, percent_of(a));
    }
    say([](const auto& t) { return t.erase_done; });
    return true;
  }

  bool program_all() {
    phase_ = Phase::programming;
    for (uint32_t a = 0; a < FLASH_REGION_SIZE; a += FLASH_PAGE_SIZE) {
      at_ = a;
      write_at(SPI_PP, a);
      if (!channel_.stopped()) state_.note_write(a, FLASH_PAGE_SIZE);
      for (uint32_t j = 0; j < FLASH_PAGE_SIZE && !channel_.stopped(); ++j) {
        (void)spi_write_byte(channel_, image_.at(a + j));  // told by stopped()
      }
      if (channel_.stopped()) return channel_failed();
      if (!poll(wait_program_done(channel_, form_.busy_poll_us))) return false;
      if (form_.follow_enable_after_program) {
        (void)ec_send_command(channel_, FOLLOW_ENABLE);  // told by stopped()
        if (channel_.stopped()) return channel_failed();
      }
      if (a % FLASH_SECTOR_SIZE == 0) {
        progress([](const auto& t) { return t.program_progress; }, percent_of(a));
      }
    }
    say([](const auto& t) { return t.program_done; });
    return true;
  }

  // A read that was not clean stops the run: its byte could be a stale one
  // that happens to match.
  bool verify_all() {
    phase_ = Phase::verifying;
    at_ = 0;
    (void)spi_command(channel_, SPI_READ);  // told by stopped(), as in write_at
    (void)spi_address(channel_, 0);
    if (channel_.stopped()) return channel_failed();
    for (uint32_t i = 0; i < FLASH_REGION_SIZE; ++i) {
      at_ = i;
      uint8_t b = 0;
      if (spi_read_byte(channel_, b) != EFI_SUCCESS) return channel_failed();
      const uint8_t expected = image_.at(i);
      if (b != expected) {
        differs_ = true;
        state_.note_difference(i);
        if (!form_.list_every_difference) break;
        say([](const auto& t) { return t.difference; }, b, expected);
      }
      if (i % FLASH_SECTOR_SIZE == 0) {
        progress([](const auto& t) { return t.verify_progress; }, percent_of(i));
      }
    }
    return true;
  }

  UpdateOutcome finish() {
    const bool passed = !differs_;
    state_.verified = passed;
    if (passed) say([](const auto& t) { return t.verify_done; });
    if (form_.verify_pause_us != 0) clock_.pause_us(form_.verify_pause_us);
    if (!passed) {
      set_colour(ATTR_LIGHT_RED);
      say([](const auto& t) { return t.verify_failed; });
      if (form_.send_flash_failed &&
          ec_send_command(channel_, EC_CMD_FLASH_FAILED) != EFI_SUCCESS) {
        return stop_on_channel();
      }
    }
    phase_ = Phase::leaving;
    flash_mode_.left();  // a stop from here on does not leave a second time
    // Both forms: an exit byte that did not go out leaves the EC in flash
    // mode, so a verified image is no success yet.
    if (leave_flash_mode(channel_) != EFI_SUCCESS) return stop_on_channel();
    left_ = true;
    if (passed) {
      if (ec_send_command(channel_, EC_CMD_FLASH_DONE) != EFI_SUCCESS) return stop_on_channel();
      say([](const auto& t) { return t.success; });
    } else {
      tell_verify_failure();
    }
    restore();
    return passed ? UpdateOutcome::passed : UpdateOutcome::verify_failed;
  }

  // Sorts the result of a busy wait: EFI_ABORTED means a channel wait ran out, and any other error
  // is reported as a flash that stayed busy.
  bool poll(EfiStatus status) {
    if (status == EFI_SUCCESS) return true;
    if (status == EFI_ABORTED) return channel_failed();
    return failed(Reason::busy);
  }

  // Copies the details of the failed wait for describe(), and returns false so that a step can
  // return the call directly.
  bool channel_failed() {
    failure_ = channel_.last_failure();
    return failed(Reason::status_wait);
  }
  bool failed(Reason reason) {
    reason_ = reason;
    return false;
  }
  UpdateOutcome stop_on_channel() {
    channel_failed();
    return stop();
  }

  // A failed verify left flash mode as a passed one does; what it left is
  // told like a stop's: what was erased and written, that it is not
  // verified, the first differing address and what to do now. The record
  // takes the failure line as its reason and that address.
  void tell_verify_failure() {
    state_.left = true;
    char state[kStateLineSize];
    describe_stop_state(state_, *form_.state_texts, state, sizeof state);
    say([](const auto& t) { return t.verify_state; }, static_cast<const char*>(state));
    if (result_ == nullptr) return;
    char reason[sizeof result_->reason];
    if (form_.wide_texts != nullptr) {
      line_of(form_.wide_texts->verify_failed, reason, sizeof reason);
    } else if (form_.narrow_texts != nullptr) {
      line_of(form_.narrow_texts->verify_failed, reason, sizeof reason);
    }
    result_->set_reason(reason);
    result_->set_address(state_.first_difference);
  }

  // A bound ran out: say what did not answer, leave flash mode as far as it
  // was entered (each byte bounded on its own), say what that left and what
  // to do now, restore the channel.
  UpdateOutcome stop() {
    if (progress_open_) say([](const auto& t) { return t.line_break; });
    set_colour(ATTR_LIGHT_RED);
    char reason[200];
    describe(reason, sizeof reason);
    say([](const auto& t) { return t.stop_reason; }, static_cast<const char*>(reason));
    // From the leaving phase on the run has left on its own (or failed to).
    const bool left = phase_ == Phase::leaving ? left_ : flash_mode_.leave();
    state_.left = state_.entry == FlashEntry::not_sent || left;
    char state[kStateLineSize];
    describe_stop_state(state_, *form_.state_texts, state, sizeof state);
    say([](const auto& t) { return t.stop_state; }, static_cast<const char*>(state));
    if (result_ != nullptr) {
      result_->set_reason(reason);
      if (phase_ == Phase::entering || phase_ == Phase::leaving) {
        result_->set_phase(phase_name(phase_));
      } else {
        result_->set_phase(phase_name(phase_), at_);
      }
    }
    restore();
    return UpdateOutcome::timed_out;
  }

  void restore() {
    if (form_.switch_port_variables) set_reset_position(where_);
    pmc_restore(ports_, context_);
  }

  void describe(char* out, size_t capacity) {
    char phase[48];
    switch (phase_) {
      case Phase::entering:
        snformat(phase, sizeof phase, "entering flash mode");
        break;
      case Phase::erasing:
        snformat(phase, sizeof phase, "erasing sector 0x%X", at_);
        break;
      case Phase::programming:
        snformat(phase, sizeof phase, "programming page 0x%X", at_);
        break;
      case Phase::verifying:
        snformat(phase, sizeof phase, "verifying address 0x%X", at_);
        break;
      case Phase::leaving:
        snformat(phase, sizeof phase, "leaving flash mode");
        break;
    }
    switch (reason_) {
      case Reason::status_wait:
        snformat(out, capacity, "EC did not %s %s on port 0x%X while %s",
                 failure_.wanted_set ? "set" : "clear", failure_.bit_name(), failure_.port, phase);
        break;
      case Reason::no_ack:
        snformat(out, capacity,
                 "EC did not acknowledge flash mode (no 0x33 on port 0x%X); the flash was not "
                 "touched",
                 static_cast<unsigned>(where_.data));
        break;
      case Reason::busy:
        snformat(out, capacity,
                 "SPI flash stayed busy (status bit 0, read on port 0x%X) for %u s while %s",
                 static_cast<unsigned>(where_.data),
                 static_cast<unsigned>(form_.busy_poll_us / 1'000'000), phase);
        break;
    }
  }

  const UpdateForm& form_;
  Ports& ports_;
  Clock& clock_;
  Console& console_;
  const PortContext& context_;
  ChannelPorts& where_;
  EcChannel channel_;
  FlashModeScope flash_mode_;
  ImageBytes image_;
  RunResult* result_;
  StopState state_;
  bool left_ = false;  // the run's own leave went out whole

  Phase phase_ = Phase::entering;
  // The sector start while erasing, the page start while programming and the byte address while
  // verifying; describe() ignores it in the other phases.
  uint32_t at_ = 0;
  Reason reason_ = Reason::status_wait;
  WaitFailure failure_;
  bool progress_open_ = false;
  // Set at the first mismatch and never cleared; finish() derives the outcome from it.
  bool differs_ = false;
};

}  // namespace

UpdateOutcome flash_update(Ports& ports, Clock& clock, Console& console, ChannelPorts& where,
                           const uint8_t* image, size_t length, const UpdateForm& form,
                           const PortContext& context, RunResult* result) {
  Run run(form, ports, clock, console, context, where, ImageBytes(image, length), result);
  return run.go();
}

}  // namespace ec
