// Stall-based pauses and the TSC time (see tsc_clock.h).
#include "platform/uefi/support/tsc_clock.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace platform::uefi {
namespace {

constinit TscClock g_clock;

constexpr uint32_t CALIBRATION_US = 10000;

uint64_t read_tsc() {
  uint32_t low, high;
  __asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

ec::Clock& clock() {
  return g_clock;
}

TscClock& tsc_clock() {
  return g_clock;
}

// The first call here or to now_us pays for the 10 ms calibration; later calls reuse the stored
// rate.
uint64_t TscClock::ticks_per_us() {
  if (!calibrated_) calibrate();
  return ticks_per_us_;
}

void TscClock::pause_us(uint32_t microseconds) {
  boot_services()->Stall(microseconds);
}

void TscClock::calibrate() {
  calibrated_ = true;
  uint64_t before = read_tsc();
  boot_services()->Stall(CALIBRATION_US);
  uint64_t after = read_tsc();
  // The division rounds down: 24,000,000 ticks over the 10,000 us give 2400. Fewer than 10,000
  // ticks also give 0, which selects the fallback in now_us.
  ticks_per_us_ = after > before ? (after - before) / CALIBRATION_US : 0;
  start_ticks_ = after;
}

uint64_t TscClock::now_us() {
  if (!calibrated_) calibrate();
  if (ticks_per_us_ == 0) return ++fallback_us_;
  uint64_t now = read_tsc();
  // The comparison keeps the unsigned subtraction from wrapping to a huge time if the counter
  // reads below its starting value.
  uint64_t us = now > start_ticks_ ? (now - start_ticks_) / ticks_per_us_ : 0;
  // Never step back, whatever the counter does.
  if (us < last_us_) us = last_us_;
  last_us_ = us;
  return us;
}

}  // namespace platform::uefi
