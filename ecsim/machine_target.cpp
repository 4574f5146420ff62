#include "ecsim/machine_target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "remote/remote_protocol.h"
#include "sim/host/append_file.h"
#include "sim/host/kept_text.h"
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
  // Bounded as the record keeps them (one byte more, so that the record
  // sees where a character cut at the bound ends); a key this server does
  // not know is passed over.
  auto keep = [this](std::string& value, const std::string& more) {
    constexpr size_t kMost = sim::RunRecord::kMaxText + 1;
    const size_t room = kMost - std::min(value.size(), kMost);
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
  p.program = sim::shown_line(told_.program);  // told by the client: any bytes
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
  // The machine is saved: a log that could not be written is told, and is
  // no reason to fail the client's run or end the server.
  if (!logged) warn_(log_error + "; the machine is saved");
  if (log_.empty()) {
    // Written to DIR already: the next session's log starts empty.
    if (sim_->record().log_enabled()) sim_->recorder().clear();
    return true;
  }
  ++session_;
  std::string copy_error;
  if (!sim::append_to_file(log_, sim::session_log_text(*sim_, session_), copy_error)) {
    warn_(log_ + ": the session log could not be written (" + copy_error +
          "); the machine is saved");
  }
  sim_->recorder().clear();
  return true;
}

void MachineTarget::warn_stderr(const std::string& line) {
  std::fprintf(stderr, "ecsim: warning: %s\n", line.c_str());
}

}  // namespace ecsim
