#pragma once
// Byte-wide access to x86 I/O ports: the only thing the EC library needs
// from a platform. Backends: the Windows port driver, the UEFI in/out
// instructions, the in-process simulator and the remote port client.
#include <stdint.h>

namespace ec {

class Ports {
 public:
  virtual uint8_t read(uint16_t port) = 0;
  virtual void write(uint16_t port, uint8_t value) = 0;

 protected:
  // Not deleted through this interface: freestanding builds have no delete.
  ~Ports() = default;
};

}  // namespace ec
