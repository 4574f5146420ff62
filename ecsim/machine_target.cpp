#include "ecsim/machine_target.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "remote/remote_protocol.h"
#include "sim/host/machine_session.h"
#include "sim/host/session_log.h"

namespace ecsim {

// A program would meet a silent bus and blame the EC: it is told what is so
// (in one protocol line; ecsim power-on waits for the server's end).
std::string MachineTarget::refusal() const {
  if (!sim_->machine().powered_off()) return {};
  return "off: the simulated machine is powered off";
}

void MachineTarget::begin_session(const std::string& bound) {
  told_ = sim::SessionEnd{};
  last_told_ = nullptr;
  first_access_ = sim_->machine().access_count();
  start_us_ = sim_->machine().now_us();
  sim::SessionStart start;
  start.backend = "served on " + bound;
  start.started = sim::utc_now_text();
  sim::begin_session(*sim_, std::move(start));
}

void MachineTarget::tell(const std::string& key, const std::string& text) {
  // Bounded as the record keeps them; a key this server does not know is
  // passed over.
  auto keep = [this](std::string& value, const std::string& more) {
    const size_t room = sim::RunRecord::kMaxText - std::min(value.size(), sim::RunRecord::kMaxText);
    value += more.substr(0, room);
    last_told_ = &value;
  };
  if (key == remote::kInfoProgram) {
    told_.program.clear();
    told_.arguments.clear();
    keep(told_.program, text);
  } else if (key == remote::kInfoArgument) {
    if (told_.arguments.size() >= sim::RunRecord::kMaxArguments) {
      last_told_ = nullptr;
      return;
    }
    told_.arguments.emplace_back();
    keep(told_.arguments.back(), text);
  } else if (key == remote::kInfoStop) {
    told_.stop_line.clear();
    keep(told_.stop_line, text);
  } else if (key == remote::kInfoMore) {
    if (last_told_) keep(*last_told_, text);
  } else if (key == remote::kInfoExit) {
    last_told_ = nullptr;
    char* end = nullptr;
    const long status = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && status >= 0 && status <= 255) {
      told_.exit_known = true;
      told_.exit_status = static_cast<int>(status);
    }
  } else {
    last_told_ = nullptr;
  }
}

remote::SessionProgress MachineTarget::progress() const {
  remote::SessionProgress p;
  p.program = told_.program;
  p.accesses = sim_->machine().access_count() - first_access_;
  p.modelled_us = sim_->machine().now_us() - start_us_;
  return p;
}

bool MachineTarget::save(std::string& error) {
  sim::SessionEnd end = told_;
  end.ended = sim::utc_now_text();
  sim::end_session(*sim_, end);
  std::string log_error;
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
  ++session_;
  out << sim_->recorder().fitted_log("# session " + std::to_string(session_) + "\n");
  out.flush();
  if (!out) {
    error = log_ + ": the session log could not be written";
    return false;
  }
  sim_->recorder().clear();
  return true;
}

}  // namespace ecsim
