#include "qvx/flash/flash_flow.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/command_line/banner.h"
#include "qvx/flash/block_plan.h"
#include "qvx/flash/erase.h"
#include "qvx/flash/program.h"
#include "qvx/flash/spi_write.h"
#include "qvx/flash/verify.h"
#include "qvx/identify/spi_device_id.h"
#include "qvx/wire/flash_entry.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// Clears the block-protect bits of the whole flash: status register 0.
void unprotect_flash(QvxEnv& env) {
  vWaitSPIReady(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_WREN);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_RDSR);
  vPollSPIStatus(env, SPI_STATUS_WEL, SPI_STATUS_WEL, QvxWait::flash_write_en);
  if (flash_chip(env.SPIDeviceID[0]).ewsr_with_wren) {
    vEnterFollowMode(env);
    vSendSPICmd(env, SPI_EWSR);
  }
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_WRSR);
  vSendSPIData(env, 0x00);
  vWaitSPIReady(env);
}

void show_block_screen(QvxEnv& env, uint8_t block) {
  env.console.clear_screen();
  vShowBanner(env);
  vShowDeviceID(env);
  vShowSPIVendor(env);
  env.console.set_cursor(1, 5);
  ec::wprint(env.console, u" Block Number     : %d \n\n", static_cast<int>(block));
  env.console.set_cursor(1, 10);
}

// One block (or area) through erase, blank check, program and verify.
// True when its check passed. Once the channel stops, every step after
// touches no port and prints nothing, and the checks fail.
bool flash_block(FlashRun& run, const Path& path, uint8_t high, uint8_t middle) {
  QvxEnv& env = run.env;
  high = static_cast<uint8_t>(high + path.add_high);
  middle = static_cast<uint8_t>(middle + path.add_middle);
  const uint8_t low = 0;
  const uint32_t at = join_address(high, middle, low);
  env.SetPhase("erasing", at);
  if (path.kind != PathKind::general) {
    ec::wprint(env.console, u" Base Offset : 0x%02x%02x%02x\n\r", high, middle, low);
    vEraseSectors(run, high, middle, low, path.sectors);
    env.SetPhase("erase_check", at);
    if (!bEraseVerify(run, high, middle, low)) return false;
  } else {
    vEraseBlock(run, high, middle, low);
    vSPIWriteDisable(env);
    vWaitSPIReady(env);
    env.SetPhase("erase_check", at);
    if (!bEraseCheckBlock(run, high, middle, low)) return false;
  }
  env.SetPhase("programming", at);
  vProgramStep(run, high, middle, low, path.pages);
  env.SetPhase("verifying", at);
  return bVerify(run, high, middle, low);
}

}  // namespace

void vFlashFlow(FlashRun& run) {
  QvxEnv& env = run.env;
  FlashJob& job = run.job;
  const RunOptions& options = run.options;
  const uint8_t exit_command = options.j ? EC_CMD_EXIT_FLASH : EC_CMD_EXIT_FLASH_RESET;

  ec::FlashModeScope flash(env.channel, env.console, QVX_LEAVE);
  env.SetPhase("entering");
  vEnterFlashMode(env, options, EntryStyle::flash_flow, flash);
  if (env.channel.stopped()) {
    iStopRun(env, options, flash);
    return;
  }
  ec::wprint(env.console, u"vReadSPIDeviceID start\n\n");
  env.SetPhase("identifying");
  vReadSPIDeviceID(env);
  if (env.channel.stopped()) {
    iStopRun(env, options, flash);
    return;
  }
  ec::wprint(env.console, u"vReadSPIDeviceID end\n\n");
  ec::wprint(env.console, u"\nBlockNum=%x,MaxBlockNum=%x", static_cast<uint32_t>(job.BlockNum),
             static_cast<uint32_t>(job.MaxBlockNum));

  // What only the identified flash can tell (its erase unit, its size) is
  // checked here, before the first erase; nothing is changed on refusal.
  const PlanRefusal refusal = plan_for_flash(options, job, env.ChipID, env.SPIDeviceID);
  if (refusal != PlanRefusal::none) {
    env.Result.conclude(ec::RunOutcome::refused);
    ec::wprint(env.console, plan_refusal_text(refusal));
    vLeaveFlashMode(env, options, flash, EC_CMD_EXIT_FLASH, true);
    if (env.channel.stopped()) iStopRun(env, options, flash);
    return;
  }

  const HalvedImageChip* halved = halved_image_chip(env.ChipID, job.PageCount);
  if (halved != nullptr) {
    job.ImageLength >>= 1;
    job.MaxBlockNum >>= 1;
  }

  // The image size was checked against the 24-bit flash space, so the
  // block number fits its 8 bits.
  for (uint32_t block = job.BlockNum; block < job.MaxBlockNum; ++block) {
    job.BlockNum = static_cast<uint8_t>(block);
    const int64_t offset = block == 0 ? options.BaseOffset : 0;
    const uint8_t high = static_cast<uint8_t>((offset >> 16) + block);
    const uint8_t middle = static_cast<uint8_t>(offset >> 8);
    job.SourceBlock = static_cast<uint8_t>(block + (halved && halved->upper_half ? 2 : 0));

    show_block_screen(env, job.BlockNum);
    env.SetPhase("unprotecting", uint32_t{high} << 16 | uint32_t{middle} << 8);
    unprotect_flash(env);
    if (env.channel.stopped()) break;
    if (!flash_block(run, choose_path(options, job.BlockNum), high, middle)) {
      if (env.channel.stopped()) break;
      // A failed check ends the run in flash mode's exit; the keyboard
      // controller is left as it is.
      run.env.Result.conclude(ec::RunOutcome::verify_failed);
      vLeaveFlashMode(env, options, flash, exit_command, false);
      if (env.channel.stopped()) {
        vReportTimeout(env);
        vReportState(env);
      }
      return;
    }
  }
  if (env.channel.stopped()) {
    iStopRun(env, options, flash);
    return;
  }
  env.Result.state.verified = true;  // every block passed its verify
  vLeaveFlashMode(env, options, flash, exit_command, true);
  if (env.channel.stopped()) {
    iStopRun(env, options, flash);
    return;
  }
  run.Completed = true;
  // An empty image has no block: flash mode entered and left, nothing
  // written, so nothing was flashed.
  env.Result.conclude(job.ImageLength == 0 ? ec::RunOutcome::done : ec::RunOutcome::flashed);
}

}  // namespace qvx
