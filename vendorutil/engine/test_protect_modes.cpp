// The test mode (/T: one page of 0x88 at address 0) and the protect mode
// (/PB: boot block write-protected). Both leave flash mode without an EC
// reset.
#include "ec/format.h"
#include "vendorutil/engine/erase.h"
#include "vendorutil/engine/flash_entry.h"
#include "vendorutil/engine/flash_job.h"
#include "vendorutil/engine/flash_mode.h"
#include "vendorutil/engine/follow_mode.h"
#include "vendorutil/engine/progress.h"
#include "vendorutil/engine/protect_bbk.h"
#include "vendorutil/engine/spi_write.h"
#include "vendorutil/frontend/identify.h"

namespace qvx {
namespace {

// Runs two short jobs on the SPI flash, each bracketed by entering and leaving flash mode.
// Time-outs are not returned by the helpers but latch in env.channel, so each stage is followed by
// a stopped() check that ends the run through iStopRun. Its last argument tells whether flash mode
// is still on at that point.
constexpr uint8_t kTestPattern = 0x88;
constexpr uint32_t kTestLength = 256;

}  // namespace

int iTestMode(QvxEnv& env, const RunOptions& options) {
  const bool entered = bEnterFlashMode(env, options, EntryStyle::test_protect);
  if (env.channel.stopped()) return iStopRun(env, options, entered);

  FlashJob job;  // no image: the sector erase needs only the options
  FlashRun run{env, options, job};
  // Programming only turns 1 bits into 0, so the area must be erased first; data beyond the test
  // page is lost too.
  vEraseSectors(run, 0x00, 0x00, 0x00, 1);
  if (env.channel.stopped()) return iStopRun(env, options, true);

  ec::wprint(env.console, u"  Programing...    : ");
  // The chip ignores a page program unless write enable came before it.
  vSPIWriteEnable(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_PP);
  vSendSPIAddress(env, 0x00, 0x00, 0x00);
  for (uint32_t n = 0; n < kTestLength && !env.channel.stopped(); ++n) {
    vSendSPIData(env, kTestPattern);
    // Marks fall at n = 0, 16, ... 240, so a full page draws 16.
    if (n % 16 == 0) vShowMark(env);
  }
  vWaitSPIReady(env);
  vSPIWriteDisable(env);
  if (env.channel.stopped()) return iStopRun(env, options, true);
  ec::wprint(env.console, u" -- Test OK. \n\n");

  vLeaveFlashMode(env, options, EC_CMD_EXIT_FLASH, true);
  // False here, since flash mode has already been left.
  if (env.channel.stopped()) return iStopRun(env, options, false);
  return 0;
}

int iProtectMode(QvxEnv& env, const RunOptions& options) {
  const bool entered = bEnterFlashMode(env, options, EntryStyle::test_protect);
  if (env.channel.stopped()) return iStopRun(env, options, entered);

  ec::wprint(env.console, u"vReadSPIDeviceID start\n\n");
  // Fills env.SPIDeviceID, which the device and vendor lines below print.
  vReadSPIDeviceID(env);
  if (env.channel.stopped()) return iStopRun(env, options, true);
  ec::wprint(env.console, u"vReadSPIDeviceID end\n\n");
  env.console.clear_screen();
  vShowBanner(env);
  vShowDeviceID(env);
  vShowSPIVendor(env);
  vProtectBBK(env);
  if (env.channel.stopped()) return iStopRun(env, options, true);

  vLeaveFlashMode(env, options, EC_CMD_EXIT_FLASH, true);
  if (env.channel.stopped()) return iStopRun(env, options, false);
  return 0;
}

}  // namespace qvx
