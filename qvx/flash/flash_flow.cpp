#include "qvx/flash/flash_flow.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/command_line/banner.h"
#include "qvx/flash/block_plan.h"
#include "qvx/flash/erase.h"
#include "qvx/flash/program.h"
#include "qvx/flash/run_plan.h"
#include "qvx/flash/spi_write.h"
#include "qvx/flash/verify.h"
#include "qvx/identify/spi_device_id.h"
#include "qvx/wire/flash_entry.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// Clears the block-protect bits of the whole flash: status register 0.
void unprotect_flash(QvxEnv& env) {
  wait_spi_ready(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_WREN);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_RDSR);
  poll_spi_status(env, SPI_STATUS_WEL, SPI_STATUS_WEL, QvxWait::flash_write_en);
  if (flash_chip(env.spi_device_id[0]).ewsr_with_wren) {
    enter_follow_mode(env);
    send_spi_cmd(env, SPI_EWSR);
  }
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_WRSR);
  send_spi_data(env, 0x00);
  wait_spi_ready(env);
}

void show_block_screen(QvxEnv& env, uint8_t block) {
  env.console.clear_screen();
  show_banner(env);
  show_device_id(env);
  show_spi_vendor(env);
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
  env.set_phase("erasing", at);
  if (path.kind != PathKind::general) {
    ec::wprint(env.console, u" Base Offset : 0x%02x%02x%02x\n\r", high, middle, low);
    erase_sectors(run, high, middle, low, path.sectors);
    env.set_phase("erase_check", at);
    if (!erase_verify(run, high, middle, low)) return false;
  } else {
    erase_block(run, high, middle, low);
    spi_write_disable(env);
    wait_spi_ready(env);
    env.set_phase("erase_check", at);
    if (!erase_check_block(run, high, middle, low)) return false;
  }
  env.set_phase("programming", at);
  program_step(run, high, middle, low, path.pages);
  env.set_phase("verifying", at);
  return verify(run, high, middle, low);
}

// A dry run that passed every check: the plan of the run `exit_command`
// would end, after leaving flash mode as a refusal does (0xFC, never the
// resetting exit: nothing was changed that a restart should pick up).
void plan_and_leave(FlashRun& run, ec::FlashModeScope& flash, uint8_t exit_command) {
  QvxEnv& env = run.env;
  env.result.plan = flash_run_plan(env, run.options, run.job, exit_command);
  leave_flash_mode(env, run.options, flash, EC_CMD_EXIT_FLASH, true);
  if (env.channel.stopped()) {
    stop_run(env, run.options, flash);
    return;
  }
  ec::wprint(env.console, u"\n");
  ec::print_flash_plan(env.console, env.result.plan);
  ec::print(env.console, "This dry run left flash mode with 0x%02X (no EC reset).\n",
            EC_CMD_EXIT_FLASH);
  ec::print_plan_go_ahead(env.console);
  env.result.phase = nullptr;
  env.result.conclude(ec::RunOutcome::planned);
  run.completed = true;
}

}  // namespace

void flash_flow(FlashRun& run) {
  QvxEnv& env = run.env;
  FlashJob& job = run.job;
  const RunOptions& options = run.options;
  const uint8_t exit_command = options.j ? EC_CMD_EXIT_FLASH : EC_CMD_EXIT_FLASH_RESET;

  ec::FlashModeScope flash(env.channel, env.console, QVX_LEAVE);
  env.set_phase("entering");
  const EntryResult entry =
      enter_flash_mode(env, options, EntryStyle::flash_flow, flash, "nothing was erased");
  if (entry == EntryResult::stopped) {
    stop_run(env, options, flash);
    return;
  }
  if (entry == EntryResult::refused) return;
  ec::wprint(env.console, u"vReadSPIDeviceID start\n\n");
  env.set_phase("identifying");
  read_spi_device_id(env);
  if (env.channel.stopped()) {
    stop_run(env, options, flash);
    return;
  }
  ec::wprint(env.console, u"vReadSPIDeviceID end\n\n");
  ec::wprint(env.console, u"\nBlockNum=%x,MaxBlockNum=%x", static_cast<uint32_t>(job.block_num),
             static_cast<uint32_t>(job.max_block_num));

  // What only the identified flash can tell (its erase unit, its size) is
  // checked here, before the first erase; nothing is changed on refusal.
  const PlanRefusal refusal = plan_for_flash(options, job, env.chip_id, env.spi_device_id);
  if (refusal != PlanRefusal::none) {
    ec::wprint(env.console, plan_refusal_text(refusal));
    note_reason(env, plan_refusal_text(refusal));
    refuse_in_flash_mode(env, options, flash);
    return;
  }
  if (env.plan) {
    plan_and_leave(run, flash, exit_command);
    return;
  }

  const HalvedImageChip* halved = halved_image_chip(env.chip_id, job.page_count);
  if (halved != nullptr) {
    job.image_length >>= 1;
    job.max_block_num >>= 1;
  }

  // The image size was checked against the 24-bit flash space, so the
  // block number fits its 8 bits.
  for (uint32_t block = job.block_num; block < job.max_block_num; ++block) {
    job.block_num = static_cast<uint8_t>(block);
    const int64_t offset = block == 0 ? options.base_offset : 0;
    const uint8_t high = static_cast<uint8_t>((offset >> 16) + block);
    const uint8_t middle = static_cast<uint8_t>(offset >> 8);
    job.source_block = static_cast<uint8_t>(block + (halved && halved->upper_half ? 2 : 0));

    show_block_screen(env, job.block_num);
    env.set_phase("unprotecting", uint32_t{high} << 16 | uint32_t{middle} << 8);
    unprotect_flash(env);
    if (env.channel.stopped()) break;
    if (!flash_block(run, choose_path(options, job.block_num), high, middle)) {
      if (env.channel.stopped()) break;
      // A failed check ends the run in flash mode's exit; the keyboard
      // controller is left as it is.
      run.env.result.conclude(ec::RunOutcome::verify_failed);
      leave_flash_mode(env, options, flash, exit_command, false);
      if (env.channel.stopped()) {
        report_timeout(env);
        report_state(env);
        return;
      }
      // The run has ended: its record names the first difference, in no phase.
      env.result.phase = nullptr;
      env.result.has_address = true;
      env.result.address = run.first_difference;
      report_check_state(env, run.first_difference, exit_command == EC_CMD_EXIT_FLASH_RESET);
      return;
    }
  }
  if (env.channel.stopped()) {
    stop_run(env, options, flash);
    return;
  }
  env.result.state.verified = true;  // every block passed its verify
  leave_flash_mode(env, options, flash, exit_command, true);
  if (env.channel.stopped()) {
    stop_run(env, options, flash);
    return;
  }
  run.completed = true;
  // An empty image has no block: flash mode entered and left, nothing
  // written, so nothing was flashed.
  env.result.conclude(job.image_length == 0 ? ec::RunOutcome::done : ec::RunOutcome::flashed);
}

}  // namespace qvx
