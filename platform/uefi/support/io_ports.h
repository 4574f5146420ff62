#pragma once
// ec::Ports with the processor's byte-wide in and out instructions.
#include <stdint.h>

#include "ec/ports.h"

namespace platform::uefi {

class IoPorts final : public ec::Ports {
 public:
  constexpr IoPorts() = default;
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;
};

// The one port backend of the program.
ec::Ports& io_ports();

}  // namespace platform::uefi
