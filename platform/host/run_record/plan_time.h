#pragma once
// The modelled time a planned run would take on a simulated machine: the
// plan's erases, programs and status writes at the times of the machine's
// flash preset, its fixed pauses, and its port accesses at the machine's
// cost of one access (docs/decisions.md, "The plan's modelled time").
#include <stdint.h>

#include "ec/flash_plan.h"

namespace sim {
class Machine;
}

namespace platform::host {

uint64_t plan_time_us(const sim::Machine& machine, const ec::FlashPlan& plan);

}  // namespace platform::host
