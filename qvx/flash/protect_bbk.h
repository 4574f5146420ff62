#pragma once
// Write protection of the boot block through the flash status register.
#include "qvx/env/qvx_env.h"

namespace qvx {

// Needs flash mode and SPIDeviceID. Returns early once a wait ran out.
void vProtectBBK(QvxEnv& env);

}  // namespace qvx
