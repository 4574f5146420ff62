#include "vendorutil/frontend/acpi_ec_read.h"

#include "vendorutil/engine/follow_mode.h"

namespace qvx {

uint8_t bAcpiEcRead(QvxEnv& env, uint8_t address) {
  uint8_t value = 0xFF;
  env.channel.send(ACPI_EC_READ);
  // The one byte qvx writes to the data port: the address of the read.
  env.channel.write_data(address);
  env.channel.read(value);
  return value;
}

}  // namespace qvx
