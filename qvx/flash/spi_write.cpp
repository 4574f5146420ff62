#include "qvx/flash/spi_write.h"

#include "qvx/chips/flash_chips.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {

void spi_write_enable(QvxEnv& env) {
  wait_spi_ready(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_WREN);
  // Parts whose row says so also want the status register write enabled.
  if (flash_chip(env.spi_device_id[0]).ewsr_with_wren) {
    enter_follow_mode(env);
    send_spi_cmd(env, SPI_EWSR);
  }
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_RDSR);
  poll_spi_status(env, SPI_STATUS_WEL | SPI_STATUS_BUSY, SPI_STATUS_WEL, QvxWait::flash_write_en);
  exit_follow_mode(env);
}

void spi_write_disable(QvxEnv& env) {
  wait_spi_ready(env);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_WRDI);
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_RDSR);
  poll_spi_status(env, SPI_STATUS_WEL, 0, QvxWait::flash_write_en);
  exit_follow_mode(env);
}

}  // namespace qvx
