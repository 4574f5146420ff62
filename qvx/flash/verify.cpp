#include "qvx/flash/verify.h"

#include "ec/format.h"
#include "qvx/env/progress.h"
#include "qvx/flash/check_failure.h"
#include "qvx/flash/spi_write.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

constexpr const char16_t* kVerifyLabel = u"  Verify...        : ";
constexpr const char16_t* kVerifyFail = u" -- Verify Fail. \n";

uint64_t verify_end(const FlashRun& run) {
  if (run.options.mn) {
    if (run.job.block_num == 0) return run.job.image_length % QVX_BLOCK_SIZE;
    return run.job.image_length + QVX_MAIN_AREA_OFFSET;
  }
  return run.job.image_length;
}

}  // namespace

bool verify(FlashRun& run, uint8_t high, uint8_t middle, uint8_t low) {
  QvxEnv& env = run.env;
  spi_write_disable(env);
  wait_spi_ready(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_FAST_READ);
  send_spi_address(env, high, middle, low);
  send_spi_data(env, 0x00);  // dummy byte
  if (env.channel.stopped()) return false;

  const uint64_t end = verify_end(run);
  const uint64_t block_base = uint64_t{run.job.block_num} * QVX_BLOCK_SIZE;
  ec::wprint(env.console, kVerifyLabel);
  for (uint64_t p = 0; p < QVX_BLOCK_SIZE; ++p) {
    if (block_base + p == end) break;
    const uint8_t b = read_spi_byte(env);
    if (env.channel.stopped()) return false;
    const uint64_t q = source_position(run, p);
    const uint8_t expected = image_at(run.job, q);
    if (b != expected) {
      char16_t difference[64];
      format_failure(difference, sizeof difference / sizeof difference[0], u"[%lx]=%x  ROM data=%x",
                     q, expected, b);
      ec::wprint(env.console, u"%s", difference);
      wait_spi_ready(env);
      ec::wprint(env.console, kVerifyFail);
      note_check_failure(run, join_address(high, middle, low) + static_cast<uint32_t>(p),
                         kVerifyLabel, difference, kVerifyFail);
      return false;
    }
    if ((run.options.bk && p % 256 == 0) || p % 4096 == 0) show_mark(env);
  }
  wait_spi_ready(env);
  if (env.channel.stopped()) return false;
  ec::wprint(env.console, u" -- Verify OK. \n");
  return true;
}

}  // namespace qvx
