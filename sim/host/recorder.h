#pragma once
// The observer the host side attaches: keeps the decoded protocol log and
// every violation, and (when asked) the trace of port accesses; renders
// them as text for failure messages and for `ecsim`.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/core/events.h"

namespace sim {

std::string format_access(const sim::Access& access);
std::string format_event(const sim::Event& event);
std::string format_violation(const sim::Violation& violation);

class Recorder final : public sim::Observer {
 public:
  // The access trace is off until enabled; it keeps the last `limit` accesses.
  void enable_trace(bool on, size_t limit = 1u << 20);
  bool trace_enabled() const { return trace_on_; }
  // Another observer that sees everything too (may be nullptr).
  void chain(sim::Observer* next) { next_ = next; }

  void on_access(const sim::Access& access) override;
  void on_event(const sim::Event& event) override;
  void on_violation(const sim::Violation& violation) override;

  const std::deque<sim::Access>& trace() const { return trace_; }
  const std::vector<sim::Event>& events() const { return events_; }
  const std::vector<sim::Violation>& violations() const { return violations_; }
  // Events of one kind, in order.
  std::vector<sim::Event> events_of(sim::EventKind kind) const;
  void clear();

  // One line per access / event / violation; `last` limits to the most recent.
  std::string trace_text(size_t last = SIZE_MAX) const;
  std::string log_text(size_t last = SIZE_MAX) const;
  std::string violations_text() const;

 private:
  bool trace_on_ = false;
  size_t trace_limit_ = 0;
  sim::Observer* next_ = nullptr;
  std::deque<sim::Access> trace_;
  std::vector<sim::Event> events_;
  std::vector<sim::Violation> violations_;
};

}  // namespace sim
