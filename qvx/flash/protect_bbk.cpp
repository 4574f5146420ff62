#include "qvx/flash/protect_bbk.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// Time the flash gets to take each status byte (boot-service stall).
constexpr uint32_t kStatusStallUs = 500'000;

}  // namespace

void vProtectBBK(QvxEnv& env) {
  const FlashChip& chip = flash_chip(env.SPIDeviceID[0]);
  vWaitSPIReady(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_WREN);
  vWaitSPIReady(env);
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_RDSR);
  vPollSPIStatus(env, SPI_STATUS_WEL, SPI_STATUS_WEL, QvxWait::flash_write_en);
  uint8_t status2 = 0;
  if (chip.protect_status2) {
    vWaitSPIReady(env);
    vEnterFollowMode(env);
    vSendSPICmd(env, SPI_RDSR2);
    status2 = vReadSPIByte(env);
  }
  vWaitSPIReady(env);
  // Parts that need 0x50 take it only as the command just before 0x01: the
  // ready wait (a status read) would spend it, so it goes after the wait.
  if (chip.protect_ewsr) {
    vEnterFollowMode(env);
    vSendSPICmd(env, SPI_EWSR);
  }
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_WRSR);
  vSendSPIData(env, chip.protect_status);
  if (chip.protect_status2) {
    env.clock.pause_us(kStatusStallUs);
    vSendSPIData(env, status2);  // register 2 written back unchanged
    env.clock.pause_us(kStatusStallUs);
  }
  if (env.channel.stopped()) return;
  vEnterFollowMode(env);  // ends the write, which the flash then carries out
  env.clock.pause_us(kStatusStallUs);
  vSendSPICmd(env, SPI_RDSR);
  env.clock.pause_us(kStatusStallUs);
  // The status is read before the "Done" line is printed, so a read that
  // times out leaves no success line behind; the screen shows the same.
  const uint8_t status = vReadSPIByte(env);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u"\n\nProtect BBK Area Done!");
  ec::wprint(env.console, u"\nRead Status Register = 0x%x\n", status);
  vWaitSPIReady(env);
}

}  // namespace qvx
