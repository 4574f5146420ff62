#pragma once
// A session on a hosted machine: begun when a program opens it, ended at
// each save, with the machine's counters as they stand (see RunRecord).
#include <string>

#include "sim/host/run_record.h"
#include "sim/host/sim_machine.h"

namespace sim {

void begin_session(SimMachine& machine, SessionStart start);
void end_session(SimMachine& machine, const SessionEnd& end);

// The wall-clock time now, UTC, as "2024-05-01T12:00:00Z".
std::string utc_now_text();

}  // namespace sim
