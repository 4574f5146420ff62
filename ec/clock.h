#pragma once
// Time as the EC library sees it: fixed pauses (milliseconds on Windows,
// microsecond stalls on UEFI) and a monotonic reading that bounds waits.
// The simulator's clock is simulated, so tests never sleep.
#include <stdint.h>

namespace ec {

class Clock {
 public:
  // A fixed pause of the protocol (Sleep / Stall).
  virtual void pause_us(uint32_t microseconds) = 0;
  // Monotonic time in microseconds, only ever compared with itself.
  virtual uint64_t now_us() = 0;

 protected:
  ~Clock() = default;
};

// A deadline measured on a Clock; every bounded wait asks one of these.
class Deadline {
 public:
  Deadline(Clock& clock, uint64_t budget_us) : clock_(clock), end_(clock.now_us() + budget_us) {}
  bool expired() { return clock_.now_us() >= end_; }

 private:
  Clock& clock_;
  uint64_t end_;
};

}  // namespace ec
