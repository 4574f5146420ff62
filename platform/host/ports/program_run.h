#pragma once
// What a host program tells the record of the machine it runs on: its name
// and arguments (from the process's own command line, so no program has
// to pass them), its exit status once it is known, and its stop line (the
// last failure line its console printed).
#include <string>
#include <vector>

#include "sim/host/run_record.h"

namespace platform::host {

struct ProgramRun {
  std::string program;  // the name it was started by, without its folder
  std::vector<std::string> arguments;
};

ProgramRun this_program();

// Noted by Platform::finish_with (and by the interrupt handler), read at
// the machine's save.
void note_exit_status(int status);
[[nodiscard]] bool noted_exit_status(int& status);

// The session's start and end as this program tells them.
sim::SessionStart session_start(const std::string& backend);
sim::SessionEnd session_end();

}  // namespace platform::host
