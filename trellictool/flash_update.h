#pragma once
// The Windows tool's flash run: ec's 96 KB update in its Windows form, over
// the low bytes of the tool's 32-bit image entries, with the tool's verify
// flag.
#include <stddef.h>
#include <stdint.h>

#include "ec/clock.h"
#include "ec/console.h"
#include "ec/flash_update.h"
#include "ec/port_context.h"
#include "ec/ports.h"

namespace trellictool {

// verify_ok is the tool's static flag: set to 0 when the run did not pass
// (a difference, or a wait that ran out), never set back to 1. `result`,
// when given, learns what the run did (ec::flash_update).
ec::UpdateOutcome flash_update(ec::Ports& ports, ec::Clock& clock, ec::Console& console,
                               const ec::PortContext& context, const uint32_t* flash_image,
                               size_t entries, uint8_t& verify_ok, ec::RunResult* result = nullptr);

}  // namespace trellictool
