/*
 * Reads a programmed step back in one fast-read transaction and compares each byte with the image
 * byte that source_position picks for it, the same mapping programming uses. The first difference
 * ends the check.
 */
#include "qvx/flash/verify.h"

#include "ec/format.h"
#include "qvx/env/progress.h"
#include "qvx/flash/spi_write.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

uint64_t verify_end(const FlashRun& run) {
  if (run.options.Mn) {
    if (run.job.BlockNum == 0) return run.job.ImageLength % QVX_BLOCK_SIZE;
    // Undoes the 4 KB that source_position subtracts: for a 100 KB image, block 1 stops at p =
    // 0xA000, just after image byte 0x18FFF.
    return run.job.ImageLength + QVX_MAIN_AREA_OFFSET;
  }
  return run.job.ImageLength;
}

}  // namespace

bool bVerify(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  vSPIWriteDisable(env);
  vWaitSPIReady(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_FAST_READ);
  vSendSPIAddress(env, high, middle, low);
  vSendSPIData(env, 0x00);  // dummy byte
  if (env.channel.stopped()) return false;

  const uint64_t end = verify_end(run);
  // Uses BlockNum, not SourceBlock, because vFlashFlow halves ImageLength for halved images even
  // when the bytes come from the upper half.
  const uint64_t block_base = uint64_t{run.job.BlockNum} * QVX_BLOCK_SIZE;
  ec::wprint(env.console, u"  Verify...        : ");
  for (uint64_t p = 0; p < QVX_BLOCK_SIZE; ++p) {
    if (block_base + p == end) break;
    const uint8_t b = vReadSPIByte(env);
    if (env.channel.stopped()) return false;
    const uint64_t q = source_position(run, p);
    const uint8_t expected = image_at(run.job, q);
    if (b != expected) {
      ec::wprint(env.console, u"[%lx]=%x  ROM data=%x", q, expected, b);
      vWaitSPIReady(env);
      ec::wprint(env.console, u" -- Verify Fail. \n");
      return false;
    }
    if ((run.options.BK && p % 256 == 0) || p % 4096 == 0) vShowMark(env);
  }
  vWaitSPIReady(env);
  if (env.channel.stopped()) return false;
  ec::wprint(env.console, u" -- Verify OK. \n");
  return true;
}

}  // namespace qvx
