// qvx's handshakes and follow-mode routines on its EC channel. Every status
// wait is bounded on the Clock; after the first one runs out nothing here
// touches a port.
#include "qvx/wire/follow_mode.h"

#include <stdarg.h>

#include "ec/format.h"
#include "ec/spi_transaction.h"
#include "ec/stop_state.h"
#include "ec/utf.h"

namespace qvx {
namespace {

// Stops the channel for a reason of qvx's own. The first reason stays the
// one reported, also across the commands sent after a stop.
void stop(QvxEnv& env, QvxWait why) {
  if (env.stop_reason == QvxWait::none) env.stop_reason = why;
  env.channel.stop();
}

// The keyboard controller's command goes through the channel moved to
// 0x60/0x64 for it, so its waits are bounded and stop qvx like any other.
class AtKeyboardController {
 public:
  explicit AtKeyboardController(QvxEnv& env) : env_(env) { env.channel_where = QVX_KBC_PORTS; }
  ~AtKeyboardController() { env_.channel_where = QVX_EC_PORTS; }
  AtKeyboardController(const AtKeyboardController&) = delete;
  AtKeyboardController& operator=(const AtKeyboardController&) = delete;

 private:
  QvxEnv& env_;
};

const char* wait_name(QvxWait what) {
  switch (what) {
    case QvxWait::ec_input:
      return "the EC did not take a byte (port 0x66 kept IBF set)";
    case QvxWait::ec_output:
      return "the EC sent no byte (port 0x66 never showed OBF)";
    case QvxWait::kbc_input:
      return "the keyboard controller did not take a byte (port 0x64 kept IBF set)";
    case QvxWait::kbc_output:
      return "the keyboard controller kept sending bytes on port 0x60";
    case QvxWait::flash_busy:
      return "the SPI flash stayed busy (status bit 0 set)";
    case QvxWait::flash_write_en:
      return "the SPI flash status never showed the expected write-enable latch";
    case QvxWait::ec_stale_output:
      return "a byte was already waiting on port 0x62 (OBF set) before flash-mode entry, so no "
             "answer could be trusted; 0xDC was not sent";
    case QvxWait::none:
      break;
  }
  return "a wait ran out";
}

// What a stop left and what to do now.
constexpr ec::StopStateTexts STATE_TEXTS = {
    "State: %s; %s. Next: %s\n\r",
    "flash mode was not entered",
    "flash mode was left",
    "the EC may still be in flash mode",
    "the flash is unchanged",
    "erased 0x%X-0x%X, nothing written",
    "written 0x%X-0x%X",
    "erased 0x%X-0x%X, written 0x%X-0x%X",
    "the image is written and verified",
    "it is safe to power off; check the machine and run qvx again.",
    "the firmware is intact: power the machine off and on, then run qvx again.",
    "the image is in place: power the machine off and on to restart the EC.",
    "keep the machine powered and run qvx again now; do not power it off before a run passes.",
    nullptr,
    nullptr,
    "the EC may still be in flash mode from an earlier run that did not finish",
    "this run erased and wrote nothing, but the flash may hold that run's unfinished writes",
    "keep the machine powered and run qvx again now (this run sent the way out of flash mode); "
    "do not power it off before a run passes.",
    "do not power it off if an earlier run was cut short (an unfinished erase would be lost); "
    "otherwise power the machine off and on, then run qvx again.",
};

// The state line after a failed check: the flash-mode and flash parts as
// a stop's line gives them, then the first difference and the next step.
constexpr const char* CHECK_STATE_LINE =
    "State: %s; %s; not verified: the first differing byte is at 0x%X. Next: %s\n\r";
// After the resetting exit the EC runs whatever the flash now holds.
constexpr const char* CHECK_RESTARTED =
    "the EC was restarted on this unverified flash: run qvx again now without powering off; if "
    "the EC no longer answers, the flash must be rewritten with an external programmer.";

}  // namespace

bool wait_ec_input_free(QvxEnv& env) {
  return env.channel.wait(ec::StatusWait::ibf_clear) == ec::EFI_SUCCESS;
}

bool wait_ec_output_full(QvxEnv& env) {
  return env.channel.wait(ec::StatusWait::obf_set) == ec::EFI_SUCCESS;
}

// qvx's routines return nothing: a wait that runs out stops qvx's channel
// (its policy), every later byte is held back, and the callers look at
// stopped() where the run goes on or ends. The statuses below add nothing
// to that and are dropped on purpose.
void send_ec_cmd(QvxEnv& env, uint8_t command) {
  (void)env.channel.send(command);
}

uint8_t read_ec_data(QvxEnv& env) {
  uint8_t value = 0xFF;
  (void)env.channel.read(value);  // 0xFF and a stopped channel when the wait ran out
  return value;
}

void send_kbc_cmd(QvxEnv& env, uint8_t command) {
  if (env.channel.stopped()) return;
  // Drain what the keyboard controller offers; a controller that never
  // stops offering bytes is a wait that runs out like any other.
  ec::Deadline deadline(env.clock, env.wait_budget_us);
  while (env.ports.read(ec::KBC_COMMAND_PORT) & ec::OBF) {
    env.ports.read(ec::KBC_DATA_PORT);
    if (deadline.expired()) {
      stop(env, QvxWait::kbc_output);
      return;
    }
  }
  AtKeyboardController at(env);
  (void)env.channel.send(command);  // told by stopped(), as in send_ec_cmd
}

void enter_follow_mode(QvxEnv& env) {
  (void)ec::ec_send_command(env.channel, FOLLOW_ENABLE);
}

void exit_follow_mode(QvxEnv& env) {
  (void)ec::ec_send_command(env.channel, FOLLOW_DISABLE);
}

void send_spi_cmd(QvxEnv& env, uint8_t op) {
  (void)ec::spi_opcode(env.channel, op);
}

void send_spi_data(QvxEnv& env, uint8_t data) {
  (void)ec::spi_write_byte(env.channel, data);
}

uint8_t read_spi_byte(QvxEnv& env) {
  uint8_t value = 0xFF;
  (void)ec::spi_read_byte(env.channel, value);  // 0xFF and stopped, as in read_ec_data
  return value;
}

void send_spi_address(QvxEnv& env, uint8_t high, uint8_t middle, uint8_t low) {
  (void)ec::spi_address(env.channel, uint32_t{high} << 16 | uint32_t{middle} << 8 | low);
}

uint8_t poll_spi_status(QvxEnv& env, uint8_t mask, uint8_t value, QvxWait what) {
  if (env.channel.stopped()) return 0xFF;
  ec::Deadline deadline(env.clock, env.wait_budget_us);
  for (;;) {
    const uint8_t status = read_spi_byte(env);
    if (env.channel.stopped()) return status;
    if ((status & mask) == value) return status;
    if (deadline.expired()) {
      stop(env, what);
      return status;
    }
  }
}

void wait_spi_ready(QvxEnv& env) {
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_RDSR);
  poll_spi_status(env, SPI_STATUS_BUSY, 0, QvxWait::flash_busy);
  exit_follow_mode(env);
}

bool send_enter_flash_cmd(QvxEnv& env) {
  if (!wait_ec_input_free(env)) return false;
  if (env.channel.last_status() & ec::OBF) {
    env.result.state.earlier_run = true;
    stop(env, QvxWait::ec_stale_output);
    return false;
  }
  // Written: a wait after it that runs out stops the channel, which the
  // callers look at next.
  (void)env.channel.write_command(EC_CMD_ENTER_FLASH);
  return true;
}

void report_timeout(QvxEnv& env) {
  const QvxWait what = env.timed_out_on();
  const char* head = what == QvxWait::ec_stale_output ? "Stopped" : "Time out";
  ec::print(env.console, "\n\r%s: %s.\n\r", head, wait_name(what));
  char reason[sizeof env.result.reason];
  ec::snformat(reason, sizeof reason, "%s: %s.", head, wait_name(what));
  env.result.set_reason(reason);
  env.result.outcome = ec::RunOutcome::stopped;
}

void report_state(QvxEnv& env) {
  char line[400];
  ec::describe_stop_state(env.result.state, STATE_TEXTS, line, sizeof line);
  ec::print(env.console, "%s", line);
}

void report_check_state(QvxEnv& env, uint32_t first_difference, bool reset) {
  // The two parts chosen as for a stop's line: the flash-mode part alone,
  // then the flash part alone.
  ec::StopStateTexts texts = STATE_TEXTS;
  texts.line = "%s";
  char mode[64];
  ec::describe_stop_state(env.result.state, texts, mode, sizeof mode);
  texts.line = "%s%s";
  texts.not_entered = texts.left = texts.maybe_entered = "";
  char flash[96];
  ec::describe_stop_state(env.result.state, texts, flash, sizeof flash);
  ec::print(env.console, CHECK_STATE_LINE, mode, flash, first_difference,
            reset ? CHECK_RESTARTED : STATE_TEXTS.run_again);
}

void note_reason(QvxEnv& env, const char* line) {
  static constexpr char kMark[] = "\xE2\x96\x88";  // U+2588, the progress mark
  char out[sizeof env.result.reason];
  size_t n = 0;
  bool after_blank = true;  // no blank at the start
  for (const char* p = line; *p != '\0' && n + 1 < sizeof out; ++p) {
    if (p[0] == kMark[0] && p[1] == kMark[1] && p[2] == kMark[2]) {
      p += 2;
      continue;
    }
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
      if (!after_blank) out[n++] = ' ';
      after_blank = true;
      continue;
    }
    out[n++] = *p;
    after_blank = false;
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = '\0';
  env.result.set_reason(out);
}

void note_reason(QvxEnv& env, const char16_t* line) {
  char narrow[2 * sizeof env.result.reason];
  ec::utf16_to_utf8(line, narrow, sizeof narrow);
  note_reason(env, narrow);
}

void print_reason(QvxEnv& env, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  ec::format_narrow(line, sizeof line, format, args);
  va_end(args);
  ec::print(env.console, "%s", line);
  note_reason(env, line);
}

void enable_keyboard_after_timeout(QvxEnv& env) {
  env.stop_reason = env.timed_out_on();
  env.channel.resume();
  send_kbc_cmd(env, KBC_CMD_ENABLE_KBD);
  const bool sent = !env.channel.stopped();
  env.channel.stop();
  if (!sent) {
    ec::print(env.console,
              "\n\rTime out: the keyboard could not be enabled again (command 0x%02X).\n\r",
              KBC_CMD_ENABLE_KBD);
  }
}

}  // namespace qvx
