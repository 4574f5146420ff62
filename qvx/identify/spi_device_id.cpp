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

// Reads `count` bytes into spi_device_id, printing each; stops when a wait
// ran out so no byte of a dead channel is shown.
void read_id_bytes(QvxEnv& env, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t byte = read_spi_byte(env);
    if (env.channel.stopped()) return;
    env.spi_device_id[i] = byte;
    ec::wprint(env.console, u" %x", byte);
  }
}

}  // namespace

void read_spi_device_id(QvxEnv& env) {
  env.spi_device_id[0] = 0;
  wait_spi_ready(env);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u"\nvEnterFollowMode");
  enter_follow_mode(env);
  send_spi_cmd(env, SPI_RDID);
  if (env.channel.stopped()) return;
  ec::wprint(env.console, u"\nSPIDeviceID=");
  read_id_bytes(env, JEDEC_BYTES);
  if (env.channel.stopped()) return;
  env.result.note_spi_id(env.spi_device_id[0], env.spi_device_id[1], env.spi_device_id[2]);

  if (flash_chip(env.spi_device_id[0]).identify_by_res) {
    wait_spi_ready(env);
    enter_follow_mode(env);
    send_spi_cmd(env, SPI_RES);
    for (int i = 0; i < RES_DUMMY_BYTES; ++i) send_spi_data(env, 0x00);
    if (env.channel.stopped()) return;
    ec::wprint(env.console, u"\n\n");
    read_id_bytes(env, RES_BYTES);
    if (env.channel.stopped()) return;
    ec::wprint(env.console, u"\n\n");
    env.sst_aai_byte = flash_chip(env.spi_device_id[0]).res_aai_byte;
    exit_follow_mode(env);
    if (env.channel.stopped()) return;
  }

  ec::wprint(env.console, u"\nvExitFollowMode");
  exit_follow_mode(env);
}

void show_device_id(QvxEnv& env) {
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_DEVICE_ID);
  ec::wprint(env.console, u" Device ID        : %x %x %x %x ", env.spi_device_id[0],
             env.spi_device_id[1], env.spi_device_id[2], env.spi_device_id[3]);
}

void show_spi_vendor(QvxEnv& env) {
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_VENDOR);
  const FlashChip& chip = flash_chip(env.spi_device_id[0]);
  // Only a RES read fills the sixteenth byte: 0 there means a JEDEC-read part.
  const bool type_a = chip.vendor_type_a != nullptr && env.spi_device_id[15] == 0;
  const char16_t* vendor = type_a ? chip.vendor_type_a : chip.vendor;
  if (vendor != nullptr) ec::wprint(env.console, u" SPI Vendor       : %s\n", vendor);
}

}  // namespace qvx
