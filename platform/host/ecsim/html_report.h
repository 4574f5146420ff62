#pragma once
// `ecsim report`: one self-contained HTML page (inline style, no scripts, no
// outside resources) with the machine's summary as `ecsim show` gives it,
// the flash map (sectors erased, programmed, left alone; where a violation
// or, with an image, a difference happened), the run's phases on a time
// line with their modelled time and port accesses, and the violations kept.
#include <string>

#include "platform/host/ecsim/flash_diff.h"
#include "sim/host/sim_machine.h"

namespace platform::host {

// `diff` may be null (no image to compare with); `title` names the machine.
std::string html_report(const sim::SimMachine& machine, const std::string& title,
                        const FlashDiff* diff, const std::string& image_name);

}  // namespace platform::host
