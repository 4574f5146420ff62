/*
 * Collects the accesses, events and violations a simulated machine reports, in bounded memory, and
 * renders them as lines of text. Each handler stores what its bound allows and then passes the
 * item on to the chained observer. Events fill a head until its measured text reaches kLogLimit;
 * later ones go to a rolling tail, and those pushed out of the tail are only counted. Text is
 * formatted on demand from what was kept, so head, count and tail must be read in that order to
 * stay chronological.
 */
#include "sim/host/recorder.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace sim {
namespace {

// The attribute lets the compiler check the arguments against the format string.
std::string printf_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string printf_string(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 255 characters, never written past the buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

const char* outcome_name(uint8_t outcome) {
  switch (static_cast<sim::FlashOutcome>(outcome)) {
    case sim::FlashOutcome::kNone:
      return "none";
    case sim::FlashOutcome::kBegun:
      return "begun";
    case sim::FlashOutcome::kFailed:
      return "failed";
    case sim::FlashOutcome::kDone:
      return "done";
  }
  // Reached when the raw byte matches no enumerator.
  return "?";
}

// Here `a` is the opcode and `b` a set of flags, each adding its own note; the address is printed
// only when its flag says it is valid.
std::string spi_text(const sim::Event& e) {
  const char* name = sim::spi_opcode_name(e.a);
  std::string text = printf_string("SPI 0x%02X %s", e.a, name ? name : "?");
  if (e.b & sim::kSpiAddressValid) text += printf_string(" address 0x%06X", e.address);
  text += printf_string(", %u data byte%s", e.count, e.count == 1 ? "" : "s");
  if (e.b & sim::kSpiViaWindow) text += " (indirect window)";
  if (e.b & sim::kSpiIgnored) text += " (ignored)";
  if (e.b & sim::kSpiProtected) text += " (protected: nothing written)";
  if (e.b & sim::kSpiStarted) text += " (started)";
  return text;
}

}  // namespace

std::string format_access(const sim::Access& a) {
  // Whole microseconds, rounded down: a write of 0x81 to port 0x66 at 5400 ns as access 12 gives
  // "#12 5us W 0x0066 <- 0x81".
  return printf_string("#%" PRIu64 " %" PRIu64 "us %s 0x%04X %s 0x%02X", a.number, a.time_ns / 1000,
                       a.write ? "W" : "R", a.port, a.write ? "<-" : "->", a.value);
}

// The meaning of `a`, `b`, `port` and `address` depends on the kind, so each case reads only the
// fields that its kind fills. The result has no newline; callers add it, and measure_head counts
// it.
std::string format_event(const sim::Event& e) {
  std::string text;
  switch (e.kind) {
    case sim::EventKind::kEcCommand: {
      const char* name = sim::ec_command_name(e.a, e.b);
      text = printf_string("EC command 0x%02X %s%s", e.a, name ? name : "(unknown)",
                           e.b ? " in flash mode" : "");
      break;
    }
    case sim::EventKind::kEcAnswer:
      text = printf_string("EC answers 0x%02X", e.a);
      break;
    case sim::EventKind::kEcDataWrite:
      text = printf_string("EC data byte 0x%02X", e.a);
      break;
    case sim::EventKind::kAcpiRead:
      text = printf_string("ACPI read [0x%02X] = 0x%02X", e.address, e.a);
      break;
    case sim::EventKind::kAcpiWrite:
      text = printf_string("ACPI write [0x%02X] <- 0x%02X", e.address, e.a);
      break;
    case sim::EventKind::kFlashMode:
      text = e.a ? "flash mode entered" : "flash mode left";
      break;
    case sim::EventKind::kFlashOutcome:
      text = printf_string("flash outcome: %s", outcome_name(e.a));
      break;
    case sim::EventKind::kEcReset:
      text = "EC reset";
      break;
    case sim::EventKind::kSpiTransaction:
      text = spi_text(e);
      break;
    case sim::EventKind::kKbcCommand:
      text = printf_string("KBC command 0x%02X", e.a);
      break;
    case sim::EventKind::kAuxWrite:
      text = printf_string("port 0x%03X <- 0x%02X", e.port, e.a);
      break;
    case sim::EventKind::kPicMask:
      text = printf_string("interrupt mask <- 0x%02X", e.a);
      break;
    case sim::EventKind::kChannelMoved:
      // Both numbers are ports here: `address` carries the second one.
      text = e.a ? printf_string("EC channel at 0x%X/0x%X", e.port, e.address)
                 : std::string("EC channel off");
      break;
    case sim::EventKind::kConfigMode:
      text = e.a ? "configuration mode open" : "configuration mode left";
      break;
    case sim::EventKind::kPowerOff:
      text = "power off";
      break;
    case sim::EventKind::kPowerOn:
      text = "power on";
      break;
    case sim::EventKind::kDied:
      text = "machine stopped answering (fault)";
      break;
    case sim::EventKind::kEcIdleDataRead:
      text = printf_string("EC data port read while idle -> 0x%02X", e.a);
      break;
    case sim::EventKind::kEcIdleExit:
      text = "EC_CMD_EXIT_FLASH in normal mode (nothing to leave)";
      break;
  }
  // The access number ties the line to the trace line with the same number.
  return printf_string("#%" PRIu64 " ", e.access) + text;
}

std::string format_violation(const sim::Violation& v) {
  return printf_string("#%" PRIu64 " violation: %s (0x%02X)", v.access, sim::violation_text(v.kind),
                       v.detail);
}

void Recorder::enable_trace(bool on, size_t limit) {
  trace_on_ = on;
  trace_limit_ = limit;
  while (trace_.size() > trace_limit_) trace_.pop_front();
}

void Recorder::on_access(const sim::Access& access) {
  if (trace_on_) {
    // A limit of 0 stores nothing; the empty check keeps pop_front off an empty deque.
    if (trace_.size() >= trace_limit_ && !trace_.empty()) trace_.pop_front();
    if (trace_limit_ > 0) trace_.push_back(access);
  }
  if (next_) next_->on_access(access);
}

namespace {

// No event's line is longer: a head of fewer events needs no measuring.
constexpr uint64_t kLongestEventLine = 192;
// Every violation's line is longer than this.
constexpr uint64_t kShortestViolationLine = 48;
// Measuring formats every event, so it is done in groups; the head may therefore run past
// kLogLimit by up to a batch before it is closed.
constexpr size_t kMeasureBatch = 4096;

}  // namespace

void Recorder::keep_head(bool on) {
  keep_head_ = on;
  // Closing the head sends later events to the tail. Events already in the head stay, and turning
  // this on again reopens a closed head only at the next clear().
  if (!on) head_full_ = true;
}

// The head's text is measured in batches once it may pass kLogLimit; past
// it, the head is full.
void Recorder::measure_head() {
  // 8388608 / 192 is 43690 events, whose lines total at most 8388480 bytes, still under the limit.
  if (events_.size() < kLogLimit / kLongestEventLine) return;
  if (events_.size() - head_measured_ < kMeasureBatch) return;
  // head_measured_ persists between calls, so each event is measured once.
  for (; head_measured_ < events_.size(); ++head_measured_) {
    head_text_ += format_event(events_[head_measured_]).size() + 1;
  }
  if (head_text_ >= kLogLimit) head_full_ = true;
}

void Recorder::on_event(const sim::Event& event) {
  if (!head_full_) {
    events_.push_back(event);
    measure_head();
  } else {
    // With the head full, 4100 further events leave the last 4096 in the tail and 4 in the count.
    if (recent_.size() >= kRecentEvents) {
      recent_.pop_front();
      ++events_not_kept_;
    }
    recent_.push_back(event);
  }
  if (next_) next_->on_event(event);
}

void Recorder::on_violation(const sim::Violation& violation) {
  // 8388608 / 48 allows 174762 violations; at more than 48 bytes each, their lines alone overfill
  // a log, so later ones need only be counted.
  if (violations_.size() < kLogLimit / kShortestViolationLine) {
    violations_.push_back(violation);
  } else {
    ++violations_not_kept_;
  }
  if (next_) next_->on_violation(violation);
}

std::vector<sim::Event> Recorder::events_of(sim::EventKind kind) const {
  std::vector<sim::Event> result;
  for (const sim::Event& e : events_) {
    if (e.kind == kind) result.push_back(e);
  }
  // Tail events are newer than all of the head's, so appending them keeps the order.
  for (const sim::Event& e : recent_) {
    if (e.kind == kind) result.push_back(e);
  }
  return result;
}

void Recorder::clear() {
  trace_.clear();
  events_.clear();
  events_.shrink_to_fit();
  recent_.clear();
  events_not_kept_ = 0;
  // The head reopens only if keep_head_ is still set; that choice, the trace settings and the
  // chained observer survive a clear.
  head_full_ = !keep_head_;
  head_measured_ = 0;
  head_text_ = 0;
  violations_.clear();
  violations_not_kept_ = 0;
}

std::string Recorder::trace_text(size_t last) const {
  std::string text;
  const size_t start = trace_.size() > last ? trace_.size() - last : 0;
  for (size_t i = start; i < trace_.size(); ++i) text += format_access(trace_[i]) + "\n";
  return text;
}

namespace {

std::string not_kept_line(uint64_t count, const char* what) {
  return "# " + std::to_string(count) + " " + what + " not kept\n";
}

}  // namespace

std::string Recorder::log_text(size_t last) const {
  // The lines: the head, the count left out (when any), the tail.
  const bool gap = events_not_kept_ > 0;
  const size_t lines = events_.size() + (gap ? 1 : 0) + recent_.size();
  // Lines to drop from the front, used up across head, count line and tail. With 5 head events, a
  // gap and 4096 in the tail, last = 10 skips 4092: the head, the count line and 4086 of the tail.
  size_t skip = lines > last ? lines - last : 0;
  std::string text;
  for (const sim::Event& e : events_) {
    if (skip > 0) {
      --skip;
      continue;
    }
    text += format_event(e) + "\n";
  }
  if (gap) {
    if (skip > 0) {
      --skip;
    } else {
      text += not_kept_line(events_not_kept_, "more events");
    }
  }
  for (const sim::Event& e : recent_) {
    if (skip > 0) {
      --skip;
      continue;
    }
    text += format_event(e) + "\n";
  }
  return text;
}

std::string Recorder::violations_text() const {
  std::string text;
  for (const sim::Violation& v : violations_) text += format_violation(v) + "\n";
  if (violations_not_kept_ > 0) text += not_kept_line(violations_not_kept_, "more violations");
  return text;
}

// The log of every event and violation, cut as the whole text would be:
// the head holds every line of the first kLogLimit bytes whenever something
// was left out, so what lies past it needs only counting (each event and
// violation is one line).
std::string Recorder::fitted_log(const std::string& header, uint64_t room) const {
  // The 128 bytes held back leave space for the closing line that counts the rest.
  const uint64_t keep_room = room > 128 ? room - 128 : 0;
  std::string text;
  uint64_t lines = 0;      // every line of the whole text
  uint64_t cut = 0;        // length of the whole lines that fit in keep_room
  uint64_t cut_lines = 0;  // and their number
  auto add = [&](const std::string& line) {
    ++lines;
    // Text may pass `room` by one line; that overshoot is what tells the end of the function that
    // the whole did not fit.
    if (text.size() > room) return;  // past the limit: only counted
    text += line;
    // The extra 1 lets the last line's newline fall just past keep_room.
    if (text.size() <= keep_room + 1) {
      cut = text.size();
      cut_lines = lines;
    }
  };
  for (size_t begin = 0; begin < header.size();) {
    const size_t end = header.find('\n', begin);
    const size_t stop = end == std::string::npos ? header.size() : end + 1;
    add(header.substr(begin, stop - begin));
    begin = stop;
  }
  auto add_all = [&](const auto& items, auto format) {
    for (const auto& item : items) {
      if (text.size() > room) {
        // Adds this item and all after it without formatting them: at index 2 of 5, that is 3
        // lines. The pointer subtraction needs contiguous storage, so this helper suits the
        // vectors but not the tail's deque.
        lines += items.size() - (&item - &*items.begin());
        return;
      }
      add(format(item) + "\n");
    }
  };
  add_all(events_, format_event);
  // Counted between head and tail, where the dropped events belong.
  lines += events_not_kept_;
  for (const sim::Event& e : recent_) add(format_event(e) + "\n");
  add_all(violations_, format_violation);
  lines += violations_not_kept_;
  if (text.size() <= room && events_not_kept_ == 0 && violations_not_kept_ == 0) return text;
  // Cuts back to the last whole line within keep_room. If 90 of 100 lines fit there, the closing
  // line reports 10.
  return text.substr(0, cut) + "# " + std::to_string(lines - cut_lines) +
         " more lines not written: the log is limited to " + std::to_string(kLogLimit) + " bytes\n";
}

}  // namespace sim
