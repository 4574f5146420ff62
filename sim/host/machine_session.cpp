/*
 * Stamps a hosted machine's run record with its live counters when a session begins and ends, and
 * renders the current UTC time as text.
 */
#include "sim/host/machine_session.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace sim {

void begin_session(SimMachine& machine, SessionStart start) {
  const Machine& m = machine.machine();
  // Flash mode is passed only here; end_session hands over the counters alone.
  machine.record().begin_session(std::move(start), m.access_count(), m.now_ns(),
                                 m.violation_count(), m.flash_mode());
}

void end_session(SimMachine& machine, const SessionEnd& end) {
  const Machine& m = machine.machine();
  machine.record().end_session(end, m.access_count(), m.now_ns(), m.violation_count());
}

std::string utc_now_text() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
#ifdef _WIN32
  // The two platforms take these arguments in opposite order.
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace sim
