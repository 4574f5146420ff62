#pragma once
// The program's stop line: the last failure line it printed, for the
// session record of the machine it ran on. The host console notes every
// line it writes; a line is a failure line when it is written in red (the
// Windows tool's error colour) or holds one of the failure words the
// programs' failure messages use ("Fail", "Wrong", "Error").
#include <string>
#include <string_view>

#include "ec/run_result.h"

namespace platform::host {

bool is_failure_line(std::string_view line, bool red);

// Called by the console for each line it completes; keeps failure lines.
void note_console_line(std::string_view line, bool red);

// The run's own account, where the program keeps one (the run record's
// result): a run that did not do its job and names why gives that as its
// stop line, whatever its console's colours and words. Null forgets it.
void watch_run_result(const ec::RunResult* result);

// The watched run's reason when it has one, else the last failure line
// noted, without its line end; empty when none.
std::string stop_line();
void forget_stop_line();

}  // namespace platform::host
