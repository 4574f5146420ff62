/*
 * Renders accesses, events and violations as single lines of text, and collects them in memory as
 * they arrive. The three observer callbacks store a copy first and then pass the same item to the
 * chained observer, so a chain sees accesses even while the trace is off. Storage and rendering
 * are separate: the format functions run only when one of the text methods is called. Lines start
 * with the access number, which lets a reader match the trace, the event log and the violations
 * against each other.
 */
#include "sim/host/recorder.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace sim {
namespace {

// The attribute lets the compiler check the arguments against the format string. It sits on a
// declaration of its own because GCC does not accept it in this place on a function definition.
std::string printf_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text longer than 255 characters is cut, since vsnprintf stops at the buffer size and still
// writes the terminating zero.
std::string printf_string(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The switch has no default, so a value that matches none of the enumerators falls out of it and
// prints as "?".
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
  return "?";
}

// Fixed parts come first, then one suffix for each flag set in e.b. A one-byte transaction at
// 0x1000 reads "SPI 0x.. NAME address 0x001000, 1 data byte"; without the address flag the address
// is left out rather than shown as zero.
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

// The division drops the fraction of a microsecond, so 1999 ns prints as 1us.
std::string format_access(const sim::Access& a) {
  return printf_string("#%" PRIu64 " %" PRIu64 "us %s 0x%04X %s 0x%02X", a.number, a.time_ns / 1000,
                       a.write ? "W" : "R", a.port, a.write ? "<-" : "->", a.value);
}

// The fields a, b, port and address change their meaning with the kind, so each case reads just
// those its kind fills. A new kind needs a case here, or its line holds nothing but the access
// number.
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
    // Here address carries the second port number of the pair, and a zero in e.a means the channel
    // is off.
    case sim::EventKind::kChannelMoved:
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
  return printf_string("#%" PRIu64 " ", e.access) + text;
}

std::string format_violation(const sim::Violation& v) {
  return printf_string("#%" PRIu64 " violation: %s (0x%02X)", v.access, sim::violation_text(v.kind),
                       v.detail);
}

// Lowering the limit drops the oldest accesses at once. Switching the trace off keeps what was
// collected, up to the limit given in the same call.
void Recorder::enable_trace(bool on, size_t limit) {
  trace_on_ = on;
  trace_limit_ = limit;
  while (trace_.size() > trace_limit_) trace_.pop_front();
}

void Recorder::on_access(const sim::Access& access) {
  if (trace_on_) {
    // Making room before the push keeps the size within the limit: with a limit of 3, the fourth
    // access pushes out the first. A limit of 0 stores nothing, and the empty() test keeps
    // pop_front() off an empty deque.
    if (trace_.size() >= trace_limit_ && !trace_.empty()) trace_.pop_front();
    if (trace_limit_ > 0) trace_.push_back(access);
  }
  if (next_) next_->on_access(access);
}

// Events have no limit, unlike the trace; they pile up until clear().
void Recorder::on_event(const sim::Event& event) {
  events_.push_back(event);
  if (next_) next_->on_event(event);
}

void Recorder::on_violation(const sim::Violation& violation) {
  violations_.push_back(violation);
  if (next_) next_->on_violation(violation);
}

std::vector<sim::Event> Recorder::events_of(sim::EventKind kind) const {
  std::vector<sim::Event> result;
  for (const sim::Event& e : events_) {
    if (e.kind == kind) result.push_back(e);
  }
  return result;
}

// Only the collected data goes. The trace switch, its limit and the chained observer stay in
// force.
void Recorder::clear() {
  trace_.clear();
  events_.clear();
  violations_.clear();
}

// With 10 accesses kept and last = 3 the output starts at index 7. The size comparison comes first
// because the unsigned subtraction would wrap when fewer than `last` are held.
std::string Recorder::trace_text(size_t last) const {
  std::string text;
  const size_t start = trace_.size() > last ? trace_.size() - last : 0;
  for (size_t i = start; i < trace_.size(); ++i) text += format_access(trace_[i]) + "\n";
  return text;
}

std::string Recorder::log_text(size_t last) const {
  std::string text;
  const size_t start = events_.size() > last ? events_.size() - last : 0;
  for (size_t i = start; i < events_.size(); ++i) text += format_event(events_[i]) + "\n";
  return text;
}

std::string Recorder::violations_text() const {
  std::string text;
  for (const sim::Violation& v : violations_) text += format_violation(v) + "\n";
  return text;
}

}  // namespace sim
