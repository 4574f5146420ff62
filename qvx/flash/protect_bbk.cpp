#include "qvx/flash/protect_bbk.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// Time the flash gets to take each status byte (boot-service stall).
constexpr uint32_t kStatusStallUs = 500'000;

}  // namespace

void protect_bbk(QvxEnv& env) {
  const FlashChip& chip = flash_chip(env.spi_device_id[0]);
  wait_spi_ready(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_WREN);
  wait_spi_ready(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_RDSR);
  poll_spi_status(env, SPI_STATUS_WEL, SPI_STATUS_WEL, QvxWait::flash_write_en);
  uint8_t status2 = 0;
  if (chip.protect_status2) {
    wait_spi_ready(env);
    enter_follow_mode(env);
    send_spi_cmd(env, SPI_RDSR2);
    status2 = read_spi_byte(env);
  }
  wait_spi_ready(env);
  // Parts that need 0x50 take it only as the command just before 0x01: the
  // ready wait (a status read) would spend it, so it goes after the wait.
  if (chip.protect_ewsr) {
    enter_follow_mode(env);
    send_spi_cmd(env, SPI_EWSR);
  }
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_WRSR);
  send_spi_data(env, chip.protect_status);
  if (chip.protect_status2) {
    env.clock.pause_us(kStatusStallUs);
    send_spi_data(env, status2);  // register 2 written back unchanged
    env.clock.pause_us(kStatusStallUs);
  }
  if (env.channel.stopped()) return;
  enter_follow_mode(env);  // ends the write, which the flash then carries out
  env.clock.pause_us(kStatusStallUs);
  send_spi_cmd(env, SPI_RDSR);
  env.clock.pause_us(kStatusStallUs);
  // The status is read before the "Done" line is printed, so a read that
  // times out leaves no success line behind; the screen shows the same.
  const uint8_t status = read_spi_byte(env);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u"\n\nProtect BBK Area Done!");
  ec::wprint(env.console, u"\nRead Status Register = 0x%x\n", status);
  wait_spi_ready(env);
}

}  // namespace qvx
