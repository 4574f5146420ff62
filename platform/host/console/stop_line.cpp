#include "platform/host/console/stop_line.h"

#include <mutex>

namespace platform::host {
namespace {

// Words the programs' failure messages hold ("EC Verify Fail !!!",
// "File Open Fail!", "Wrong Parameter!", "Read BIN File Fail: ...").
constexpr std::string_view kFailureWords[] = {"Fail", "Wrong", "Error"};

std::mutex& guard() {
  static std::mutex m;
  return m;
}

std::string& noted() {
  static std::string line;
  return line;
}

const ec::RunResult* g_watched = nullptr;

bool names_why(const ec::RunResult& r) {
  const bool not_done = r.outcome == ec::RunOutcome::stopped ||
                        r.outcome == ec::RunOutcome::verify_failed ||
                        r.outcome == ec::RunOutcome::refused || r.outcome == ec::RunOutcome::failed;
  return not_done && r.reason[0] != '\0';
}

std::string_view trimmed(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

// A progress bar's blocks (U+2588) say nothing in a stop line; runs of
// blanks become one space.
std::string cleaned(std::string_view line) {
  static constexpr std::string_view kBlock = "\xE2\x96\x88";
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (line.substr(i, kBlock.size()) == kBlock) {
      i += kBlock.size();
      continue;
    }
    const char c = line[i++];
    const bool blank = c == ' ' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

bool is_failure_line(std::string_view line, bool red) {
  if (trimmed(line).empty()) return false;
  if (red) return true;
  for (std::string_view word : kFailureWords) {
    if (line.find(word) != std::string_view::npos) return true;
  }
  return false;
}

void note_console_line(std::string_view line, bool red) {
  if (!is_failure_line(line, red)) return;
  std::lock_guard<std::mutex> lock(guard());
  noted() = cleaned(trimmed(line));
}

void watch_run_result(const ec::RunResult* result) {
  std::lock_guard<std::mutex> lock(guard());
  g_watched = result;
}

std::string stop_line() {
  std::lock_guard<std::mutex> lock(guard());
  if (g_watched != nullptr && names_why(*g_watched)) return cleaned(trimmed(g_watched->reason));
  return noted();
}

void forget_stop_line() {
  std::lock_guard<std::mutex> lock(guard());
  noted().clear();
}

}  // namespace platform::host
