#include "qvx/flash/erase.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/env/progress.h"
#include "qvx/flash/spi_write.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// One erase command of `unit` bytes at a 24-bit address: write enable,
// opcode, address, end of transaction, busy wait.
void erase_at(QvxEnv& env, uint8_t opcode, uint32_t address, uint32_t unit) {
  vSPIWriteEnable(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, opcode);
  vSendSPIAddress(env, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address));
  // The whole command went out: the part may erase from here on.
  if (!env.channel.stopped()) env.Result.state.note_erase(address, unit);
  vExitFollowMode(env);
  vWaitSPIReady(env);
}

// Reads the step back in one fast-read transaction, already opened, until
// BlockNum * 64 KB + counterN reaches `end` or 64 KB were read.
bool blank_check(FlashRun& run, uint64_t end, bool mark_every_page) {
  QvxEnv& env = run.env;
  const uint64_t block_base = uint64_t{run.job.BlockNum} * QVX_BLOCK_SIZE;
  ec::wprint(env.console, u"  Erase Verify...  : ");
  for (uint64_t counterN = 0; counterN < QVX_BLOCK_SIZE; ++counterN) {
    if (block_base + counterN == end) break;
    const uint8_t b = vReadSPIByte(env);
    if (env.channel.stopped()) return false;
    if (b != 0xFF) {
      vWaitSPIReady(env);
      if (env.channel.stopped()) return false;
      ec::wprint(env.console, u" -- Verify Fail. counterN=%lx\n", counterN);
      return false;
    }
    if ((mark_every_page && counterN % 256 == 0) || counterN % 4096 == 0) vShowMark(env);
  }
  vWaitSPIReady(env);
  if (env.channel.stopped()) return false;
  ec::wprint(env.console, u" -- Verify OK. \n\n");
  return true;
}

void open_fast_read(QvxEnv& env, uint8_t high, uint8_t middle, uint8_t low) {
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_FAST_READ);
  vSendSPIAddress(env, high, middle, low);
  vSendSPIData(env, 0x00);  // dummy byte
}

}  // namespace

void vEraseBlock(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  const FlashChip& chip = flash_chip(env.SPIDeviceID[0]);
  ec::wprint(env.console, u" Eraseing...      : ");
  const uint64_t end_kb = (run.options.Mn && run.job.ImageLength > QVX_BLOCK_SIZE)
                              ? run.job.PageCount + 4
                              : run.job.PageCount;
  const uint32_t unit_kb = chip.block_unit / 1024;
  const uint32_t units = QVX_BLOCK_SIZE / chip.block_unit;
  // Four marks per block whatever the unit: one every 4 KB.
  const uint32_t units_per_mark = 4 / unit_kb;
  const uint32_t start = join_address(high, middle, low);
  for (uint32_t i = 0; i < units; ++i) {
    // Only equality stops the erase: an end that falls inside a 4 KB unit
    // or before this block never matches and the whole block is erased.
    if ((uint64_t{run.job.BlockNum} * units + i) * unit_kb == end_kb) break;
    erase_at(env, chip.block_opcode, (start + i * chip.block_unit) & 0xFFFFFF, chip.block_unit);
    if (env.channel.stopped()) return;
    if (i % units_per_mark == 0) vShowMark(env);
  }
  ec::wprint(env.console, u" -- Erase OK. \n\n");
}

void vEraseSectors(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low, uint32_t count) {
  QvxEnv& env = run.env;
  const uint8_t opcode = flash_chip(env.SPIDeviceID[0]).sector_opcode;
  ec::wprint(env.console, u"  Eraseing...      : ");
  const uint32_t start = join_address(high, middle, low);
  for (uint32_t i = 0; i < count; ++i) {
    erase_at(env, opcode, (start + i * 0x1000) & 0xFFFFFF, 0x1000);
    if (env.channel.stopped()) return;
    if (run.options.BK || run.options.T) {
      for (int m = 0; m < 16; ++m) {
        vShowMark(env);
        env.clock.pause_us(50);
      }
    } else {
      vShowMark(env);
    }
  }
  ec::wprint(env.console, u" -- Erase OK. \n\n");
}

bool bEraseVerify(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  vSPIWriteDisable(env);
  vWaitSPIReady(env);
  open_fast_read(env, high, middle, low);
  if (env.channel.stopped()) return false;
  const uint64_t end = (run.options.Mn && run.job.BlockNum == 0)
                           ? run.job.ImageLength % QVX_BLOCK_SIZE
                           : run.job.ImageLength;
  return blank_check(run, end, run.options.BK);
}

bool bEraseCheckBlock(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  open_fast_read(env, high, middle, low);
  if (env.channel.stopped()) return false;
  const uint64_t end = (run.options.Mn && run.job.ImageLength > QVX_BLOCK_SIZE)
                           ? run.job.ImageLength + QVX_MAIN_AREA_OFFSET
                           : run.job.ImageLength;
  return blank_check(run, end, false);
}

}  // namespace qvx
