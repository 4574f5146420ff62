#include "platform/windows/trellictool/windows_clock.h"

#include <windows.h>

namespace platform::windows {

void WindowsClock::pause_us(uint32_t microseconds) {
  // Every pause of the tool is whole milliseconds; round a rest up.
  Sleep((microseconds + 999) / 1000);
}

uint64_t WindowsClock::now_us() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
  const uint64_t rate = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / rate * 1'000'000 + ticks % rate * 1'000'000 / rate;
}

}  // namespace platform::windows
