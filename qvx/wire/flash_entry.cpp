#include "qvx/wire/flash_entry.h"

#include "ec/format.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {

bool bEnterFlashMode(QvxEnv& env, const RunOptions& options, EntryStyle style) {
  const bool flow = style == EntryStyle::flash_flow;
  if (!flow || !options.k) ec::wprint(env.console, u"Send KB Cmd 0xAD \n\n");
  if (!options.k) vSendKBCCmd(env, KBC_CMD_DISABLE_KBD);
  if (env.channel.stopped()) return false;
  if (flow) ec::wprint(env.console, u"Send EC Cmd 0xDC \n\n");
  if (chip_wants_prep(env.ChipID)) {
    vSendECCmd(env, options.e ? EC_CMD_FLASH_PREP_E : EC_CMD_FLASH_PREP);
    if (env.channel.stopped()) return false;
  }
  if (!flow) ec::wprint(env.console, u"Send EC Cmd 0xDC \n\n");
  if (!bSendEnterFlashCmd(env)) return false;
  if (env.channel.stopped()) return true;
  ec::wprint(env.console, u"Read EC Data \n\n");
  const uint8_t ack = vReadECData(env);
  if (env.channel.stopped()) return true;
  // A wrong acknowledgement is only reported; the run goes on.
  ec::wprint(env.console, ack == EC_FLASH_ACK ? u"EC ACK OK. \n\n" : u"EC ACK Fail. \n\n");
  return true;
}

void vLeaveFlashMode(QvxEnv& env, const RunOptions& options, uint8_t exit_command,
                     bool enable_keyboard) {
  vSendECCmd(env, exit_command);
  if (enable_keyboard && !options.k) vSendKBCCmd(env, KBC_CMD_ENABLE_KBD);
}

int iStopRun(QvxEnv& env, const RunOptions& options, bool entered) {
  vReportTimeout(env);
  if (entered) vLeaveFlashAfterTimeout(env, EC_CMD_EXIT_FLASH);
  if (!options.k) vEnableKeyboardAfterTimeout(env);
  return 1;
}

}  // namespace qvx
