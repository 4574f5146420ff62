/*
 * Switches the flash's write-enable latch on or off and polls the status register until the change
 * shows, so callers can send an erase or program command next, or start reading back.
 */
#include "qvx/flash/spi_write.h"

#include "qvx/chips/flash_chips.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {

void vSPIWriteEnable(QvxEnv& env) {
  vWaitSPIReady(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_WREN);
  // Parts whose row says so also want the status register write enabled.
  if (flash_chip(env.SPIDeviceID[0]).ewsr_with_wren) {
    vEnterFollowMode(env);
    vSendSPICmd(env, SPI_EWSR);
  }
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_RDSR);
  // The mask covers both bits, so a latch that is set while the part is still busy keeps the poll
  // going.
  vPollSPIStatus(env, SPI_STATUS_WEL | SPI_STATUS_BUSY, SPI_STATUS_WEL, QvxWait::flash_write_en);
  vExitFollowMode(env);
}

void vSPIWriteDisable(QvxEnv& env) {
  vWaitSPIReady(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_WRDI);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_RDSR);
  vPollSPIStatus(env, SPI_STATUS_WEL, 0, QvxWait::flash_write_en);
  vExitFollowMode(env);
}

}  // namespace qvx
