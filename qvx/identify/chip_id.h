#pragma once
// The EC chip probe: the Super I/O configuration space on 0x2E, else 0x4E.
#include <stdint.h>

#include "qvx/env/qvx_env.h"

namespace qvx {

inline constexpr uint16_t NO_CHIP = 0xFFFF;

// Sets env.sio_config_port and env.chip_id and returns the chip identifier
// (NO_CHIP when no chip answered). Leaves the Super I/O in configuration mode.
uint16_t read_chip_id(QvxEnv& env);

}  // namespace qvx
