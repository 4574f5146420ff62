#pragma once
// One byte of the EC's ACPI space through the ACPI read command (0x80) on
// the EC channel at 0x62/0x66. Every wait is bounded like the rest of qvx.
#include <stdint.h>

#include "vendorutil/engine/qvx_env.h"

namespace qvx {

inline constexpr uint8_t ACPI_EC_READ = 0x80;

// 0xFF, with the channel stopped, when a wait ran out.
uint8_t bAcpiEcRead(QvxEnv& env, uint8_t address);

}  // namespace qvx
