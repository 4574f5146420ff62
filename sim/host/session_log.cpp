/*
 * Renders the recorder's session as text and appends it to log.txt, moving a full file aside
 * first. append_session_log returns true without touching any file when the log is off or the
 * recorder is empty.
 */
#include "sim/host/session_log.h"

#include <system_error>

#include "sim/host/append_file.h"
#include "sim/host/sim_machine.h"

namespace sim {
std::string session_log_text(const SimMachine& machine, uint64_t session) {
  return machine.recorder().fitted_log("# session " + std::to_string(session) + "\n");
}

bool append_session_log(SimMachine& machine, const std::filesystem::path& dir, std::string& error) {
  if (!machine.record().log_enabled()) return true;
  if (machine.recorder().empty()) return true;
  const std::filesystem::path file = dir / "log.txt";
  // A session a program opened keeps its number; the log of accesses made
  // outside one (ecsim's own) takes the next.
  const uint64_t session = machine.record().open_session() ? machine.record().open_session()
                                                           : machine.record().next_session();
  const std::string text = session_log_text(machine, session);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  // file_size sets ec when log.txt does not exist yet, so a first session skips the move. A sum of
  // exactly kLogLimit still goes into the old file; one byte more moves it.
  if (!ec && size + text.size() > kLogLimit) {
    std::filesystem::rename(file, dir / "log.old.txt", ec);
    if (ec) {
      error = file.string() + ": the full log could not be moved aside: " + ec.message();
      return false;
    }
  }
  std::string reason;
  if (!append_to_file(file.string(), text, reason)) {
    error = file.string() + ": the session log could not be written (" + reason + ")";
    return false;
  }
  return true;
}

}  // namespace sim
