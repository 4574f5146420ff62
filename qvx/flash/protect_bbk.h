#pragma once
// Write protection of the boot block through the flash status register.
#include "qvx/env/qvx_env.h"

namespace qvx {

// Needs flash mode and spi_device_id. Returns early once a wait ran out.
void protect_bbk(QvxEnv& env);

}  // namespace qvx
