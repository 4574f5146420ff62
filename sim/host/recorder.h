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

// A log of decoded events is written at most this long (DIR/log.txt, and
// each session of `ecsim serve --log`): its first lines and a count of the
// rest.
constexpr uint64_t kLogLimit = 8u << 20;

// Keeps what a log and a failure message need, in bounded memory whatever
// the run's length: every event while their text still fits in kLogLimit
// (the head), then the last kRecentEvents (the tail), counting those in
// between; violations up to what their text could fill of a log. Until the
// head is full the tail is empty: events() is then every event.
class Recorder final : public sim::Observer {
 public:
  static constexpr size_t kRecentEvents = 4096;

  // The access trace is off until enabled; it keeps the last `limit` accesses.
  void enable_trace(bool on, size_t limit = 1u << 20);
  bool trace_enabled() const { return trace_on_; }
  // Another observer that sees everything too (may be nullptr).
  void chain(sim::Observer* next) { next_ = next; }
  // Off: no head is kept, only the tail (no log will be written).
  void keep_head(bool on);

  void on_access(const sim::Access& access) override;
  void on_event(const sim::Event& event) override;
  void on_violation(const sim::Violation& violation) override;

  const std::deque<sim::Access>& trace() const { return trace_; }
  // The head; every event when events_not_kept() and recent() are empty.
  const std::vector<sim::Event>& events() const { return events_; }
  const std::deque<sim::Event>& recent() const { return recent_; }
  uint64_t events_not_kept() const { return events_not_kept_; }
  const std::vector<sim::Violation>& violations() const { return violations_; }
  uint64_t violations_not_kept() const { return violations_not_kept_; }
  bool empty() const {
    return events_.empty() && recent_.empty() && violations_.empty() && events_not_kept_ == 0 &&
           violations_not_kept_ == 0;
  }
  // Events of one kind, in order (of those kept).
  std::vector<sim::Event> events_of(sim::EventKind kind) const;
  void clear();

  // One line per access / event / violation; `last` limits to the most
  // recent. Events left out are one line that counts them.
  std::string trace_text(size_t last = SIZE_MAX) const;
  std::string log_text(size_t last = SIZE_MAX) const;
  std::string violations_text() const;

  // `header` line, then the events and violations, as a log holds them: the
  // whole text when it fits in `room` bytes, otherwise the lines that fit in
  // room - 128 and one that says how many more were not written.
  std::string fitted_log(const std::string& header, uint64_t room = kLogLimit) const;

 private:
  void measure_head();

  bool trace_on_ = false;
  size_t trace_limit_ = 0;
  sim::Observer* next_ = nullptr;
  std::deque<sim::Access> trace_;
  bool keep_head_ = true;
  bool head_full_ = false;
  size_t head_measured_ = 0;  // events of the head whose text is in head_text_
  uint64_t head_text_ = 0;    // bytes of their lines
  std::vector<sim::Event> events_;
  std::deque<sim::Event> recent_;
  uint64_t events_not_kept_ = 0;
  std::vector<sim::Violation> violations_;
  uint64_t violations_not_kept_ = 0;
};

}  // namespace sim
