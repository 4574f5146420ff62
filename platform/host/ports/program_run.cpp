#include "platform/host/ports/program_run.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include "platform/host/console/stop_line.h"
#include "sim/host/machine_session.h"

namespace platform::host {
namespace {

std::atomic<bool> g_exit_known{false};
std::atomic<int> g_exit_status{0};

}  // namespace

ProgramRun this_program() {
  ProgramRun run;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\0') continue;
    words.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (start < text.size()) words.push_back(text.substr(start));
  if (words.empty()) return run;
  const size_t slash = words[0].rfind('/');
  run.program = slash == std::string::npos ? words[0] : words[0].substr(slash + 1);
  run.arguments.assign(words.begin() + 1, words.end());
  return run;
}

void note_exit_status(int status) {
  g_exit_status = status;
  g_exit_known = true;
}

bool noted_exit_status(int& status) {
  if (!g_exit_known) return false;
  status = g_exit_status;
  return true;
}

sim::SessionStart session_start(const std::string& backend) {
  ProgramRun run = this_program();
  sim::SessionStart start;
  start.program = std::move(run.program);
  start.arguments = std::move(run.arguments);
  start.backend = backend;
  start.started = sim::utc_now_text();
  return start;
}

sim::SessionEnd session_end() {
  sim::SessionEnd end;
  end.ended = sim::utc_now_text();
  end.exit_known = noted_exit_status(end.exit_status);
  end.stop_line = stop_line();
  return end;
}

}  // namespace platform::host
