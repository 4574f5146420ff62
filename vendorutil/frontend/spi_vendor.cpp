// The device line and the vendor line of the identification report. The
// vendor's name comes from the manufacturer's row of the chip table.
#include <stdint.h>

#include "ec/format.h"
#include "vendorutil/engine/flash_chips.h"
#include "vendorutil/engine/qvx_env.h"
#include "vendorutil/frontend/identify.h"
#include "vendorutil/frontend/screen_rows.h"

namespace qvx {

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
