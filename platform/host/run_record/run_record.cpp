#include "platform/host/run_record/run_record.h"

#include "platform/host/console/stop_line.h"

#include <ec_version.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "ec/format.h"
#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"
#include "platform/host/run_record/plan_time.h"
#include "platform/host/run_record/record_file.h"

namespace platform::host {
namespace {

using json = nlohmann::ordered_json;

// The record still to be written when the process ends through exit() or
// for a signal (on the interrupt guard's thread, hence the lock).
std::recursive_mutex g_lock;
RunRecord* g_pending = nullptr;
bool g_handler_installed = false;

void finish_pending() {
  const std::lock_guard<std::recursive_mutex> held(g_lock);
  // Called as the process ends through exit(): its status is already set.
  if (g_pending != nullptr) (void)g_pending->finish(EXIT_PORTS_FAILED);
}

void finish_pending_for_signal(int exit_status, const std::string& line) {
  const std::lock_guard<std::recursive_mutex> held(g_lock);
  if (g_pending != nullptr) g_pending->finish_interrupted(exit_status, line);
}

std::string utc_now() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  struct tm utc;
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()));
  return text;
}

std::string hex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

json range(bool seen, uint32_t first, uint32_t last) {
  if (!seen) return nullptr;
  return json::array({first, last});
}

json state_of(const ec::StopState& s) {
  // A run that found the EC out of its normal mode cannot tell where an
  // earlier run left it: flash mode maybe, the flash changed to an extent
  // not known (earlier_run).
  const char* mode = s.earlier_run                         ? "maybe_entered"
                     : s.entry == ec::FlashEntry::not_sent ? "not_entered"
                     : s.left                              ? "left"
                                                           : "maybe_entered";
  return {{"flash_mode", mode},
          {"erased", range(s.erased, s.erase_first, s.erase_last)},
          {"written", range(s.written, s.write_first, s.write_last)},
          {"verified", s.verified},
          {"earlier_run", s.earlier_run}};
}

json machine_of(const RunFacts& facts) {
  const MachineFacts& m = facts.machine;
  if (!facts.machine_known || m.kind.empty()) return nullptr;
  if (m.kind == "sim") return {{"kind", m.kind}, {"folder", m.folder}, {"preset", m.preset}};
  return {{"kind", m.kind},
          {"product", m.has_product ? json(m.product) : json(nullptr)},
          {"serial", m.has_serial ? json(m.serial) : json(nullptr)}};
}

json ranges_of(const ec::PlanRanges& ranges) {
  json list = json::array();
  for (uint8_t i = 0; i < ranges.count; ++i) {
    list.push_back(json::array({ranges.range[i].first, ranges.range[i].last}));
  }
  return list;
}

json plan_of(const RunFacts& facts, const ec::FlashPlan& plan) {
  if (!plan.made) return nullptr;
  const char* method = plan.program_method == ec::PlanProgram::aai_word   ? "aai_word"
                       : plan.program_method == ec::PlanProgram::aai_byte ? "aai_byte"
                                                                          : "pages";
  return {{"erase", ranges_of(plan.erase)},
          {"program", ranges_of(plan.program)},
          {"verify", ranges_of(plan.verify)},
          {"erase_opcode", plan.erase_opcode},
          {"program_method", method},
          {"program_opcode", plan.program_opcode},
          {"exit_command", plan.exit_command},
          {"exit_resets", plan.exit_resets},
          {"modelled_s", facts.has_plan_time ? json(facts.plan_time_s) : json(nullptr)}};
}

}  // namespace

ec::RunOutcome settled_outcome(const ec::RunResult& result, int exit_status) {
  const ec::RunOutcome outcome = result.outcome;
  if (outcome == ec::RunOutcome::none) return ec::RunOutcome::failed;
  if (exit_status == EXIT_PORTS_FAILED &&
      (outcome == ec::RunOutcome::flashed || outcome == ec::RunOutcome::done)) {
    return ec::RunOutcome::failed;
  }
  return outcome;
}

std::string record_line(const RunFacts& facts, const ec::RunResult& result) {
  const ec::RunOutcome outcome = settled_outcome(result, facts.exit_status);
  json record;
  record["program"] = facts.program;
  record["version"] = EC_PROJECT_VERSION;
  record["commit"] = EC_PROJECT_COMMIT;
  record["arguments"] = facts.arguments;
  record["backend"] = facts.backend.empty() ? json(nullptr) : json(facts.backend);
  if (result.image.read) {
    record["image"] = {{"name", result.image.name},
                       {"size", result.image.size},
                       {"sha256", hex(result.image.sha256, sizeof result.image.sha256)}};
  } else {
    record["image"] = nullptr;
  }
  record["spi_id"] =
      result.spi_id_read ? json(hex(result.spi_id, sizeof result.spi_id)) : json(nullptr);
  record["outcome"] = ec::outcome_name(outcome);
  std::string reason = result.reason;
  if (reason.empty() && outcome != result.outcome && facts.exit_status == EXIT_PORTS_FAILED) {
    reason = "the port backend failed (exit status 74)";
  }
  record["reason"] = reason.empty() ? json(nullptr) : json(reason);
  record["phase"] = result.phase != nullptr ? json(result.phase) : json(nullptr);
  // The address of the phase, or of a failed check's first difference.
  record["address"] = result.has_address ? json(result.address) : json(nullptr);
  record["state"] = outcome == ec::RunOutcome::stopped || outcome == ec::RunOutcome::verify_failed
                        ? state_of(result.state)
                        : json(nullptr);
  record["exit_status"] = facts.exit_status;
  record["started"] = facts.started_utc;
  record["duration_s"] = facts.duration_s;
  record["machine"] = machine_of(facts);
  record["modelled_s"] = facts.machine_known && facts.machine.modelled
                             ? json(static_cast<double>(facts.machine.modelled_us) / 1e6)
                             : json(nullptr);
  record["plan"] = outcome == ec::RunOutcome::planned ? plan_of(facts, result.plan) : json(nullptr);
  // Arguments and names need not be UTF-8; the line must stay valid JSON.
  return record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

RunRecord::RunRecord(const char* program, int argc, char** argv)
    : start_(std::chrono::steady_clock::now()) {
  facts_.program = program;
  for (int i = 1; i < argc; ++i) facts_.arguments.emplace_back(argv[i]);
  facts_.started_utc = utc_now();
  const char* path = std::getenv("EC_RESULT");
  if (path == nullptr) return;
  wanted_ = true;
  path_ = path;
  PortsAddress address;
  std::string ignored;
  if (ports_address_from_env(address, ignored)) facts_.backend = std::string(address.kind());
  const std::lock_guard<std::recursive_mutex> held(g_lock);
  g_pending = this;
  set_interrupt_end_note(finish_pending_for_signal);
  if (!g_handler_installed) {
    std::atexit(finish_pending);
    g_handler_installed = true;
  }
}

RunRecord::~RunRecord() {
  const std::lock_guard<std::recursive_mutex> held(g_lock);
  if (g_pending == this) g_pending = nullptr;
  if (result_ != nullptr) watch_run_result(nullptr);
}

void RunRecord::watch(const ec::RunResult* result) {
  result_ = result;
  watch_run_result(result);
}

int RunRecord::finish(int exit_status) {
  const std::lock_guard<std::recursive_mutex> held(g_lock);
  if (!wanted_ || done_) return exit_status;
  const ec::RunResult none;
  write(exit_status, result_ != nullptr ? *result_ : none);
  return exit_status;
}

// The run as it stood when the signal came: a run still under way stopped
// there, for the signal (its phase, address and state as they were).
void RunRecord::finish_interrupted(int exit_status, const std::string& line) {
  const std::lock_guard<std::recursive_mutex> held(g_lock);
  if (!wanted_ || done_) return;
  ec::RunResult result;
  if (result_ != nullptr) result = *result_;
  if (result.outcome == ec::RunOutcome::none) {
    result.conclude(ec::RunOutcome::stopped);
    result.set_reason(line.c_str());
  }
  write(exit_status, result);
}

void RunRecord::show_plan_time(ec::Console& console) {
  if (result_ == nullptr || result_->outcome != ec::RunOutcome::planned || !result_->plan.made) {
    return;
  }
  const sim::Machine* machine = open_simulated_machine();
  if (machine == nullptr) return;
  const uint64_t us = plan_time_us(*machine, result_->plan);
  facts_.has_plan_time = true;
  facts_.plan_time_s = static_cast<double>(us) / 1e6;
  ec::print(console, "Modelled time of the run on this simulated machine: %u.%01u s\n",
            static_cast<unsigned>(us / 1'000'000), static_cast<unsigned>(us / 100'000 % 10));
}

void RunRecord::write(int exit_status, const ec::RunResult& result) {
  done_ = true;
  facts_.machine_known = noted_machine(facts_.machine);
  if (g_pending == this) g_pending = nullptr;
  facts_.exit_status = exit_status;
  facts_.duration_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::string line = record_line(facts_, result);
  std::string error;
  if (path_.empty()) {
    error = "EC_RESULT is empty";
  } else if (!append_record_line(path_, line, error)) {
    error = path_ + ": " + error;
  } else {
    return;
  }
  std::fprintf(stderr, "%s: warning: the run's record was not written (%s)\n",
               facts_.program.c_str(), error.c_str());
}

}  // namespace platform::host
