#pragma once
// The decoded event log a machine with `log=on` leaves in its directory
// (DIR/log.txt): each session's protocol log and violations, as
// `ecsim serve --log` writes them. The file is bounded: when a session would
// take it past kLogLimit, the file is moved to DIR/log.old.txt and a new one
// begins; a single session larger than the limit keeps its first lines and
// says how many it left out.
#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/host/recorder.h"

namespace sim {

class SimMachine;

// The text of one session for a log: "# session N" and the decoded lines,
// cut to kLogLimit (Recorder::fitted_log).
std::string session_log_text(const SimMachine& machine, uint64_t session);

// Appends the recorder's session to DIR/log.txt when the machine has log=on
// and the session holds anything; false with `error` when it could not be
// written. Does not clear the recorder.
[[nodiscard]] bool append_session_log(SimMachine& machine, const std::filesystem::path& dir,
                                      std::string& error);

}  // namespace sim
