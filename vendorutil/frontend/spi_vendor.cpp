// The device line and the vendor line of the identification report. The
// vendor line comes from one table of (manufacturer byte, print routine).
#include <stdint.h>

#include "ec/format.h"
#include "vendorutil/engine/qvx_env.h"
#include "vendorutil/frontend/identify.h"
#include "vendorutil/frontend/screen_rows.h"

namespace qvx {
namespace {

using VendorPrint = void (*)(QvxEnv& env);

struct VendorRow {
  uint8_t manufacturer;
  VendorPrint print;
};

void line(QvxEnv& env, const char16_t* text) {
  ec::wprint(env.console, text);
}

// Manufacturer 0xFF: the RES path's sixteenth byte tells the two kinds apart.
void print_qve(QvxEnv& env) {
  line(env, env.SPIDeviceID[15] == 0 ? u" SPI Vendor       : QVE A type\n"
                                     : u" SPI Vendor       : QVE \n");
}

constexpr VendorRow SPI_VENDORS[] = {
    {0xBF, [](QvxEnv& env) { line(env, u" SPI Vendor       : SST \n"); }},
    {0xEF, [](QvxEnv& env) { line(env, u" SPI Vendor       : Winbond \n"); }},
    {0x1F, [](QvxEnv& env) { line(env, u" SPI Vendor       : Atmel \n"); }},
    {0x20, [](QvxEnv& env) { line(env, u" SPI Vendor       : ST \n"); }},
    {0x01, [](QvxEnv& env) { line(env, u" SPI Vendor       : Spansion \n"); }},
    {0xC2, [](QvxEnv& env) { line(env, u" SPI Vendor       : MXIC \n"); }},
    {0x37, [](QvxEnv& env) { line(env, u" SPI Vendor       : AMIC \n"); }},
    {0x1C, [](QvxEnv& env) { line(env, u" SPI Vendor       : EON \n"); }},
    {0x8C, [](QvxEnv& env) { line(env, u" SPI Vendor       : ESMT \n"); }},
    {0xFF, print_qve},
    {0xC8, [](QvxEnv& env) { line(env, u" SPI Vendor       : GigaDevice \n"); }},
    {0x7F, [](QvxEnv& env) { line(env, u" SPI Vendor       : PMCDevice \n"); }},
};

}  // namespace

void vShowDeviceID(QvxEnv& env) {
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_DEVICE_ID);
  ec::wprint(env.console, u" Device ID        : %x %x %x %x ", env.SPIDeviceID[0],
             env.SPIDeviceID[1], env.SPIDeviceID[2], env.SPIDeviceID[3]);
}

void vShowSPIVendor(QvxEnv& env) {
  env.console.set_cursor(SCREEN_COLUMN, SCREEN_ROW_VENDOR);
  for (const VendorRow& row : SPI_VENDORS) {
    if (row.manufacturer == env.SPIDeviceID[0]) row.print(env);
  }
}

}  // namespace qvx
