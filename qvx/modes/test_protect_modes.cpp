#include "qvx/modes/test_protect_modes.h"

#include "ec/format.h"
#include "qvx/command_line/banner.h"
#include "qvx/env/progress.h"
#include "qvx/flash/erase.h"
#include "qvx/flash/flash_job.h"
#include "qvx/flash/protect_bbk.h"
#include "qvx/flash/spi_write.h"
#include "qvx/identify/spi_device_id.h"
#include "qvx/wire/flash_entry.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

constexpr uint8_t kTestPattern = 0x88;
constexpr uint32_t kTestLength = 256;

}  // namespace

int iTestMode(QvxEnv& env, const RunOptions& options) {
  ec::FlashModeScope flash(env.channel, env.console, QVX_LEAVE);
  env.SetPhase("entering");
  vEnterFlashMode(env, options, EntryStyle::test_protect, flash);
  if (env.channel.stopped()) return iStopRun(env, options, flash);

  FlashJob job;  // no image: the sector erase needs only the options
  FlashRun run{env, options, job};
  env.SetPhase("erasing", 0);
  vEraseSectors(run, 0x00, 0x00, 0x00, 1);
  if (env.channel.stopped()) return iStopRun(env, options, flash);

  ec::wprint(env.console, u"  Programing...    : ");
  env.SetPhase("programming", 0);
  vSPIWriteEnable(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_PP);
  vSendSPIAddress(env, 0x00, 0x00, 0x00);
  for (uint32_t n = 0; n < kTestLength && !env.channel.stopped(); ++n) {
    env.Result.state.note_write(n, 1);
    vSendSPIData(env, kTestPattern);
    if (n % 16 == 0) vShowMark(env);
  }
  vWaitSPIReady(env);
  vSPIWriteDisable(env);
  if (env.channel.stopped()) return iStopRun(env, options, flash);
  ec::wprint(env.console, u" -- Test OK. \n\n");

  vLeaveFlashMode(env, options, flash, EC_CMD_EXIT_FLASH, true);
  if (env.channel.stopped()) return iStopRun(env, options, flash);
  return 0;
}

int iProtectMode(QvxEnv& env, const RunOptions& options) {
  ec::FlashModeScope flash(env.channel, env.console, QVX_LEAVE);
  env.SetPhase("entering");
  vEnterFlashMode(env, options, EntryStyle::test_protect, flash);
  if (env.channel.stopped()) return iStopRun(env, options, flash);

  ec::wprint(env.console, u"vReadSPIDeviceID start\n\n");
  env.SetPhase("identifying");
  vReadSPIDeviceID(env);
  if (env.channel.stopped()) return iStopRun(env, options, flash);
  ec::wprint(env.console, u"vReadSPIDeviceID end\n\n");
  env.console.clear_screen();
  vShowBanner(env);
  vShowDeviceID(env);
  vShowSPIVendor(env);
  env.SetPhase("protecting");
  vProtectBBK(env);
  if (env.channel.stopped()) return iStopRun(env, options, flash);

  vLeaveFlashMode(env, options, flash, EC_CMD_EXIT_FLASH, true);
  if (env.channel.stopped()) return iStopRun(env, options, flash);
  return 0;
}

}  // namespace qvx
