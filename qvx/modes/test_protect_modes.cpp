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
// A page program holds 256 bytes at most; further bytes would wrap to the start of the page.
constexpr uint32_t kTestLength = 256;

}  // namespace

int test_mode(QvxEnv& env, const RunOptions& options) {
  ec::FlashModeScope flash(env.channel, env.console, QVX_LEAVE);
  env.set_phase("entering");
  const EntryResult entry =
      enter_flash_mode(env, options, EntryStyle::test_protect, flash, "nothing was erased");
  if (entry == EntryResult::stopped) return stop_run(env, options, flash);
  if (entry == EntryResult::refused) return 1;

  FlashJob job;  // no image: the sector erase needs only the options
  FlashRun run{env, options, job};
  env.set_phase("erasing", 0);
  erase_sectors(run, 0x00, 0x00, 0x00, 1);
  if (env.channel.stopped()) return stop_run(env, options, flash);

  ec::wprint(env.console, u"  Programing...    : ");
  env.set_phase("programming", 0);
  spi_write_enable(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_PP);
  send_spi_address(env, 0x00, 0x00, 0x00);
  for (uint32_t n = 0; n < kTestLength && !env.channel.stopped(); ++n) {
    env.result.state.note_write(n, 1);
    send_spi_data(env, kTestPattern);
    if (n % 16 == 0) show_mark(env);
  }
  wait_spi_ready(env);
  spi_write_disable(env);
  if (env.channel.stopped()) return stop_run(env, options, flash);
  ec::wprint(env.console, u" -- Test OK. \n\n");

  leave_flash_mode(env, options, flash, EC_CMD_EXIT_FLASH, true);
  if (env.channel.stopped()) return stop_run(env, options, flash);
  return 0;
}

int protect_mode(QvxEnv& env, const RunOptions& options) {
  ec::FlashModeScope flash(env.channel, env.console, QVX_LEAVE);
  env.set_phase("entering");
  const EntryResult entry = enter_flash_mode(env, options, EntryStyle::test_protect, flash,
                                             "the boot block was not protected");
  if (entry == EntryResult::stopped) return stop_run(env, options, flash);
  if (entry == EntryResult::refused) return 1;

  ec::wprint(env.console, u"vReadSPIDeviceID start\n\n");
  env.set_phase("identifying");
  read_spi_device_id(env);
  if (env.channel.stopped()) return stop_run(env, options, flash);
  ec::wprint(env.console, u"vReadSPIDeviceID end\n\n");
  env.console.clear_screen();
  show_banner(env);
  show_device_id(env);
  show_spi_vendor(env);
  env.set_phase("protecting");
  protect_bbk(env);
  if (env.channel.stopped()) return stop_run(env, options, flash);

  leave_flash_mode(env, options, flash, EC_CMD_EXIT_FLASH, true);
  if (env.channel.stopped()) return stop_run(env, options, flash);
  return 0;
}

}  // namespace qvx
