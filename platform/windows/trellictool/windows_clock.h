#pragma once
// Pauses as Windows sleeps (milliseconds) and a monotonic reading from the
// performance counter for the bounded waits.
#include "ec/clock.h"

namespace platform::windows {

class WindowsClock final : public ec::Clock {
 public:
  void pause_us(uint32_t microseconds) override;
  uint64_t now_us() override;
};

}  // namespace platform::windows
