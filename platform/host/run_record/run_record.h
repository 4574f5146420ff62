#pragma once
// The record of one run of a host program: with EC_RESULT=FILE set, one
// JSON object on one line is appended to FILE when the program ends (see
// docs/usage.md for the fields). The program fills an ec::RunResult as it
// runs; this adds what only the host knows (version, arguments, backend,
// times, exit status) and writes the line.
//
//   platform::host::RunRecord record("qvx", argc, argv);
//   record.watch(&env.result);
//   ...
//   return record.finish(exit_status);
//
// A program that ends through exit() after a port backend failed (status
// 74) still leaves its record, written from an exit handler; so does one
// ended by a signal (129, 130, 143), written before it ends.
#include <chrono>
#include <string>
#include <vector>

#include "ec/console.h"
#include "ec/run_result.h"
#include "platform/host/ports/machine_facts.h"

namespace platform::host {

// What one record holds besides the program's own result.
struct RunFacts {
  std::string program;
  std::vector<std::string> arguments;  // argv[1..]
  std::string backend;                 // EC_PORTS' kind; empty when unset or malformed
  std::string started_utc;             // ISO 8601, e.g. 2025-01-31T12:00:00.123Z
  double duration_s = 0;
  int exit_status = 0;
  bool machine_known = false;  // a backend was opened
  MachineFacts machine;
  bool has_plan_time = false;  // a plan's modelled time on a simulated machine
  double plan_time_s = 0;
};

// The record line (with its '\n'); the outcome as RunRecord::finish
// settles it.
std::string record_line(const RunFacts& facts, const ec::RunResult& result);

// The outcome a record gives: the run's own, except that a run whose port
// backend failed (exit status 74) is never a success, and a run that
// decided nothing failed.
ec::RunOutcome settled_outcome(const ec::RunResult& result, int exit_status);

class RunRecord {
 public:
  RunRecord(const char* program, int argc, char** argv);
  ~RunRecord();
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // The result the program fills; read when the record is written.
  // It also gives the machine's session record its stop line.
  void watch(const ec::RunResult* result);
  // After a dry run that found the run would go ahead, on a simulated
  // machine: the line with the modelled time the run would take, which the
  // record keeps too. Nothing for any other run or backend.
  void show_plan_time(ec::Console& console);
  // Writes the record (once) and returns `exit_status` unchanged: a record
  // that could not be written is a warning on stderr, never a different
  // verdict on the machine.
  [[nodiscard]] int finish(int exit_status);
  // A signal ends the program (on the interrupt guard's thread): the record
  // of the run as it stands, with `line` (what the user was told) as the
  // reason of a run that had not ended.
  void finish_interrupted(int exit_status, const std::string& line);

 private:
  void write(int exit_status, const ec::RunResult& result);

  std::string path_;
  bool wanted_ = false;
  bool done_ = false;
  RunFacts facts_;
  std::chrono::steady_clock::time_point start_;
  const ec::RunResult* result_ = nullptr;
};

}  // namespace platform::host
