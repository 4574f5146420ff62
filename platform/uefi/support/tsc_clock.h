#pragma once
// ec::Clock for UEFI: pauses are the boot service Stall; the monotonic time
// that bounds waits comes from the processor's time-stamp counter, whose
// rate is measured once against a 10 ms Stall the first time it is asked.
// Should the counter not advance (a processor or emulator without a usable
// TSC), every reading moves the time on by one microsecond instead, so a
// bounded wait still ends: its budget then counts readings.
#include <stdint.h>

#include "ec/clock.h"

namespace platform::uefi {

class TscClock final : public ec::Clock {
 public:
  constexpr TscClock() = default;
  void pause_us(uint32_t microseconds) override;
  uint64_t now_us() override;
  // The counter rate (ticks per microsecond); 0 when the fallback is in use.
  uint64_t ticks_per_us();

 private:
  void calibrate();

  bool calibrated_ = false;
  uint64_t ticks_per_us_ = 0;  // 0: the counter is not usable
  uint64_t start_ticks_ = 0;
  uint64_t fallback_us_ = 0;
  uint64_t last_us_ = 0;
};

// The one clock of the program.
ec::Clock& clock();

// The program's clock as a TscClock, for diagnostics (ticks_per_us).
TscClock& tsc_clock();

}  // namespace platform::uefi
