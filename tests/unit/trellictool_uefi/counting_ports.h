#pragma once
// Ports and clock for starts that must never reach the EC: every access is
// counted (a read answers 0xFF, as a bus with nothing on it).
#include <stdint.h>

#include "ec/clock.h"
#include "ec/ports.h"

namespace tests {

class CountingPorts final : public ec::Ports {
 public:
  uint8_t read(uint16_t) override {
    ++accesses;
    return 0xFF;
  }
  void write(uint16_t, uint8_t) override { ++accesses; }
  int accesses = 0;
};

class CountingClock final : public ec::Clock {
 public:
  void pause_us(uint32_t microseconds) override { paused_us += microseconds; }
  uint64_t now_us() override { return paused_us; }
  uint64_t paused_us = 0;
};

}  // namespace tests
