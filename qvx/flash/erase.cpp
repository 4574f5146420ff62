#include "qvx/flash/erase.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/env/progress.h"
#include "qvx/flash/check_failure.h"
#include "qvx/flash/spi_write.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// One erase command of `unit` bytes at a 24-bit address: write enable,
// opcode, address, end of transaction, busy wait.
void erase_at(QvxEnv& env, uint8_t opcode, uint32_t address, uint32_t unit) {
  spi_write_enable(env);
  enter_follow_mode(env);
  send_spi_cmd(env, opcode);
  send_spi_address(env, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                   static_cast<uint8_t>(address));
  // The whole command went out: the part may erase from here on.
  if (!env.channel.stopped()) env.result.state.note_erase(address, unit);
  exit_follow_mode(env);
  wait_spi_ready(env);
}

constexpr const char16_t* kEraseVerifyLabel = u"  Erase Verify...  : ";

// Reads the step at `start` back in one fast-read transaction, already
// opened, until block_num * 64 KB + counterN reaches `end` or 64 KB were
// read.
bool blank_check(FlashRun& run, uint32_t start, uint64_t end, bool mark_every_page) {
  QvxEnv& env = run.env;
  const uint64_t block_base = uint64_t{run.job.block_num} * QVX_BLOCK_SIZE;
  ec::wprint(env.console, kEraseVerifyLabel);
  for (uint64_t counterN = 0; counterN < QVX_BLOCK_SIZE; ++counterN) {
    if (block_base + counterN == end) break;
    const uint8_t b = read_spi_byte(env);
    if (env.channel.stopped()) return false;
    if (b != 0xFF) {
      wait_spi_ready(env);
      if (env.channel.stopped()) return false;
      char16_t failure[48];
      format_failure(failure, sizeof failure / sizeof failure[0],
                     u" -- Verify Fail. counterN=%lx\n", counterN);
      ec::wprint(env.console, u"%s", failure);
      note_check_failure(run, start + static_cast<uint32_t>(counterN), kEraseVerifyLabel, failure);
      return false;
    }
    if ((mark_every_page && counterN % 256 == 0) || counterN % 4096 == 0) show_mark(env);
  }
  wait_spi_ready(env);
  if (env.channel.stopped()) return false;
  ec::wprint(env.console, u" -- Verify OK. \n\n");
  return true;
}

void open_fast_read(QvxEnv& env, uint8_t high, uint8_t middle, uint8_t low) {
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_FAST_READ);
  send_spi_address(env, high, middle, low);
  send_spi_data(env, 0x00);  // dummy byte
}

}  // namespace

void erase_block(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  const FlashChip& chip = flash_chip(env.spi_device_id[0]);
  ec::wprint(env.console, u" Eraseing...      : ");
  const uint64_t end_kb = (run.options.mn && run.job.image_length > QVX_BLOCK_SIZE)
                              ? run.job.page_count + 4
                              : run.job.page_count;
  const uint32_t unit_kb = chip.general_erase_step / 1024;
  const uint32_t units = QVX_BLOCK_SIZE / chip.general_erase_step;
  // Four marks per block whatever the unit: one every 4 KB.
  const uint32_t units_per_mark = 4 / unit_kb;
  const uint32_t start = join_address(high, middle, low);
  for (uint32_t i = 0; i < units; ++i) {
    // Only equality stops the erase: an end that falls inside a 4 KB unit
    // or before this block never matches and the whole block is erased.
    if ((uint64_t{run.job.block_num} * units + i) * unit_kb == end_kb) break;
    erase_at(env, chip.general_erase_opcode, (start + i * chip.general_erase_step) & 0xFFFFFF,
             chip.general_erase_step);
    if (env.channel.stopped()) return;
    if (i % units_per_mark == 0) show_mark(env);
  }
  ec::wprint(env.console, u" -- Erase OK. \n\n");
}

void erase_sectors(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t count) {
  QvxEnv& env = run.env;
  const uint8_t opcode = flash_chip(env.spi_device_id[0]).area_erase_opcode;
  ec::wprint(env.console, u"  Eraseing...      : ");
  const uint32_t start = join_address(high, middle, low);
  for (uint32_t i = 0; i < count; ++i) {
    erase_at(env, opcode, (start + i * 0x1000) & 0xFFFFFF, 0x1000);
    if (env.channel.stopped()) return;
    if (run.options.bk || run.options.t) {
      for (int m = 0; m < 16; ++m) {
        show_mark(env);
        env.clock.pause_us(50);
      }
    } else {
      show_mark(env);
    }
  }
  ec::wprint(env.console, u" -- Erase OK. \n\n");
}

bool erase_verify(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  spi_write_disable(env);
  wait_spi_ready(env);
  open_fast_read(env, high, middle, low);
  if (env.channel.stopped()) return false;
  const uint64_t end = (run.options.mn && run.job.block_num == 0)
                           ? run.job.image_length % QVX_BLOCK_SIZE
                           : run.job.image_length;
  return blank_check(run, join_address(high, middle, low), end, run.options.bk);
}

bool erase_check_block(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  open_fast_read(env, high, middle, low);
  if (env.channel.stopped()) return false;
  const uint64_t end = (run.options.mn && run.job.image_length > QVX_BLOCK_SIZE)
                           ? run.job.image_length + QVX_MAIN_AREA_OFFSET
                           : run.job.image_length;
  return blank_check(run, join_address(high, middle, low), end, false);
}

}  // namespace qvx
