#include "qvx/wire/flash_entry.h"

#include "ec/format.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {

EntryResult enter_flash_mode(QvxEnv& env, const RunOptions& options, EntryStyle style,
                             ec::FlashModeScope& flash, const char* untouched) {
  const bool flow = style == EntryStyle::flash_flow;
  if (!flow || !options.k) ec::wprint(env.console, u"Send KB Cmd 0xAD \n\n");
  if (!options.k) send_kbc_cmd(env, KBC_CMD_DISABLE_KBD);
  if (env.channel.stopped()) return EntryResult::stopped;
  if (flow) ec::wprint(env.console, u"Send EC Cmd 0xDC \n\n");
  if (chip_wants_prep(env.chip_id)) {
    send_ec_cmd(env, options.e ? EC_CMD_FLASH_PREP_E : EC_CMD_FLASH_PREP);
    if (env.channel.stopped()) return EntryResult::stopped;
  }
  if (!flow) ec::wprint(env.console, u"Send EC Cmd 0xDC \n\n");
  if (!send_enter_flash_cmd(env)) return EntryResult::stopped;
  note_entry(env, flash, ec::FlashEntry::unconfirmed);
  if (env.channel.stopped()) return EntryResult::stopped;
  ec::wprint(env.console, u"Read EC Data \n\n");
  const uint8_t ack = read_ec_data(env);
  note_answer(env, ack);
  if (env.channel.stopped()) return EntryResult::stopped;
  if (ack == EC_FLASH_ACK) {
    note_entry(env, flash, ec::FlashEntry::entered);
    ec::wprint(env.console, u"EC ACK OK. \n\n");
    return EntryResult::entered;
  }
  ec::wprint(env.console, u"EC ACK Fail. \n\n");
  print_reason(env, "\n\rThe EC answered 0x%02X, not 0x%02X, to flash mode; %s.\n\r", ack,
               EC_FLASH_ACK, untouched);
  refuse_in_flash_mode(env, options, flash);
  return EntryResult::refused;
}

int refuse_in_flash_mode(QvxEnv& env, const RunOptions& options, ec::FlashModeScope& flash) {
  env.result.conclude(ec::RunOutcome::refused);
  leave_flash_mode(env, options, flash, EC_CMD_EXIT_FLASH, true);
  if (env.channel.stopped()) return stop_run(env, options, flash);
  report_state(env);
  return 1;
}

void leave_flash_mode(QvxEnv& env, const RunOptions& options, ec::FlashModeScope& flash,
                      uint8_t exit_command, bool enable_keyboard) {
  flash.left();
  env.set_phase("leaving");
  send_ec_cmd(env, exit_command);
  env.result.state.left = !env.channel.stopped();
  // An exit command that ran out leaves 0xAE to the stop that follows.
  if (!enable_keyboard || options.k || env.channel.stopped()) return;
  env.keyboard_enable_tried = true;
  send_kbc_cmd(env, KBC_CMD_ENABLE_KBD);
}

void note_answer(QvxEnv& env, uint8_t ack) {
  // No answer, or another byte: the EC is not in its normal mode.
  if (env.channel.stopped() || ack != EC_FLASH_ACK) env.result.state.earlier_run = true;
}

void note_entry(QvxEnv& env, ec::FlashModeScope& flash, ec::FlashEntry reached) {
  flash.reached(reached);
  env.result.state.entry = reached;
}

int stop_run(QvxEnv& env, const RunOptions& options, ec::FlashModeScope& flash) {
  report_timeout(env);
  env.stop_reason = env.timed_out_on();  // the commands below may time out too
  // Unless the run had left flash mode its own way already (which said
  // whether its exit went out).
  if (flash.entry() != ec::FlashEntry::not_sent) env.result.state.left = flash.leave();
  // A 0xAE that ran out on the way out is told once, and not sent again.
  if (!options.k && !env.keyboard_enable_tried) enable_keyboard_after_timeout(env);
  report_state(env);
  return 1;
}

}  // namespace qvx
