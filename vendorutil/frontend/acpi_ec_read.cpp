#include "vendorutil/frontend/acpi_ec_read.h"

#include "vendorutil/engine/follow_mode.h"
#include "vendorutil/engine/qvx_wire.h"

namespace qvx {

uint8_t bAcpiEcRead(QvxEnv& env, uint8_t address) {
  if (!bWaitECInputFree(env)) return 0xFF;
  env.ports.write(QVX_EC_CMD_PORT, ACPI_EC_READ);
  if (!bWaitECInputFree(env)) return 0xFF;
  // The one byte qvx writes to the data port: the address of the read.
  env.ports.write(QVX_EC_DATA_PORT, address);
  if (!bWaitECInputFree(env) || !bWaitECOutputFull(env)) return 0xFF;
  return env.ports.read(QVX_EC_DATA_PORT);
}

}  // namespace qvx
