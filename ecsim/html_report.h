#pragma once
// `ecsim report`: one self-contained HTML page (inline style and SVG, no
// scripts, no outside resources) that answers first whether the run
// worked: the verdict (flash against the image, violations, the state the
// machine was left in), then where it went wrong (the differing ranges,
// the stop line, the first violation), the sessions in order, the time line
// of phases in modelled time with the stops and violations on it, the flash
// map of all sessions and of each, and the machine's summary as
// `ecsim show` gives it.
#include <string>

#include "ecsim/flash_diff.h"
#include "ecsim/json_answers.h"
#include "sim/host/sim_machine.h"

namespace ecsim {

// `diff` may be null (no image to compare with); `title` names the machine.
std::string html_report(const sim::SimMachine& machine, const std::string& title,
                        const FlashDiff* diff, const ImagePlace& image);

// The page's style sheet, for the other pages in the same style.
const char* report_style();

}  // namespace ecsim
