/*
 * Persists the machine between sessions and empties the recorder once its log is on disk; none of
 * the failure returns clears it.
 */
#include "platform/host/ecsim/machine_target.h"

#include <exception>
#include <fstream>

#include "sim/host/session_log.h"

namespace platform::host {

bool MachineTarget::save(std::string& error) {
  std::string log_error;
  // A failed log write is reported only after the machine is saved, so it never costs the
  // machine's state.
  const bool logged = sim::append_session_log(*sim_, dir_, log_error);
  try {
    sim_->save(dir_);
  } catch (const std::exception& e) {
    error = dir_ + ": the machine could not be saved: " + e.what();
    return false;
  }
  if (!logged) {
    error = log_error;
    return false;
  }
  if (log_.empty()) {
    // Written to DIR already: the next session's log starts empty.
    if (sim_->record().log_enabled()) sim_->recorder().clear();
    return true;
  }
  std::ofstream out(log_, std::ios::app);
  // Numbers start at 1 per target object, so they can repeat in an appended file.
  ++session_;
  out << "# session " << session_ << "\n"
      << sim_->recorder().log_text() << sim_->recorder().violations_text();
  out.flush();
  if (!out) {
    error = log_ + ": the session log could not be written";
    return false;
  }
  sim_->recorder().clear();
  return true;
}

}  // namespace platform::host
