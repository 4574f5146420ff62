#pragma once
// One run of the program under test, as a process of its own: its command
// line, the environment with EC_PORTS, EC_RESULT and its own
// XDG_RUNTIME_DIR (the single-instance lock of one run is not another's),
// standard input from /dev/null, its output into files, and a bound on the
// time it may take.
#include <string>
#include <vector>

namespace ecsim {

struct ChildRun {
  std::vector<std::string> command;  // the program (looked up on PATH) and its arguments
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
  std::string stdout_file;
  std::string stderr_file;
  double bound_s = 60;  // killed once it runs longer
};

struct ChildResult {
  bool started = false;
  std::string start_error;  // when it could not be started
  bool exited = false;      // ended by itself with `status`
  int status = 0;
  int signal = 0;           // the signal that ended it, else 0
  bool past_bound = false;  // killed because it ran past the bound
  double wall_s = 0;
};

ChildResult run_child(const ChildRun& child);

}  // namespace ecsim
