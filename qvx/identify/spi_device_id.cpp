#include "qvx/identify/spi_device_id.h"

#include "ec/format.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/env/screen_rows.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

constexpr int JEDEC_BYTES = 4;
constexpr int RES_BYTES = 16;
constexpr int RES_DUMMY_BYTES = 3;

// Reads `count` bytes into SPIDeviceID, printing each; stops when a wait
// ran out so no byte of a dead channel is shown.
void read_id_bytes(QvxEnv& env, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t byte = vReadSPIByte(env);
    if (env.channel.stopped()) return;
    env.SPIDeviceID[i] = byte;
    ec::wprint(env.console, u" %x", byte);
  }
}

}  // namespace

void vReadSPIDeviceID(QvxEnv& env) {
  env.SPIDeviceID[0] = 0;
  vWaitSPIReady(env);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u"\nvEnterFollowMode");
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_RDID);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u"\nSPIDeviceID=");
  read_id_bytes(env, JEDEC_BYTES);
  if (env.channel.stopped()) return;
  env.Result.note_spi_id(env.SPIDeviceID[0], env.SPIDeviceID[1], env.SPIDeviceID[2]);

  if (flash_chip(env.SPIDeviceID[0]).identify_by_res) {
    vWaitSPIReady(env);
    vEnterFollowMode(env);
    vSendSPICmd(env, SPI_RES);
    for (int i = 0; i < RES_DUMMY_BYTES; ++i) vSendSPIData(env, 0x00);
    if (env.channel.stopped()) return;
    ec::wprint(env.console, u"\n\n");
    read_id_bytes(env, RES_BYTES);
    if (env.channel.stopped()) return;
    ec::wprint(env.console, u"\n\n");
    env.SstAaiByte = flash_chip(env.SPIDeviceID[0]).res_aai_byte;
    vExitFollowMode(env);
    if (env.channel.stopped()) return;
  }

  ec::wprint(env.console, u"\nvExitFollowMode");
  vExitFollowMode(env);
}

void vShowDeviceID(QvxEnv& env) {
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_DEVICE_ID);
  ec::wprint(env.console, u" Device ID        : %x %x %x %x ", env.SPIDeviceID[0],
             env.SPIDeviceID[1], env.SPIDeviceID[2], env.SPIDeviceID[3]);
}

void vShowSPIVendor(QvxEnv& env) {
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_VENDOR);
  const FlashChip& chip = flash_chip(env.SPIDeviceID[0]);
  // Only a RES read fills the sixteenth byte: 0 there means a JEDEC-read part.
  const bool type_a = chip.vendor_type_a != nullptr && env.SPIDeviceID[15] == 0;
  const char16_t* vendor = type_a ? chip.vendor_type_a : chip.vendor;
  if (vendor != nullptr) ec::wprint(env.console, u" SPI Vendor       : %s\n", vendor);
}

}  // namespace qvx
