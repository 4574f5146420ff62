#pragma once
// ec::Ports with the processor's byte-wide in and out instructions. A
// program keeps its one instance with static storage (constinit).
#include <stdint.h>

#include "ec/ports.h"

namespace platform::uefi {

class IoPorts final : public ec::Ports {
 public:
  constexpr IoPorts() = default;

  uint8_t read(uint16_t port) override {
    uint8_t value;
    __asm__ volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
  }

  void write(uint16_t port, uint8_t value) override {
    __asm__ volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
  }
};

}  // namespace platform::uefi
