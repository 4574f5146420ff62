// in/out port instructions (see io_ports.h).
#include "platform/uefi/support/io_ports.h"

namespace platform::uefi {
namespace {
constinit IoPorts g_ports;
}  // namespace

ec::Ports& io_ports() {
  return g_ports;
}

uint8_t IoPorts::read(uint16_t port) {
  uint8_t value;
  // The port goes in as an immediate byte or in DX. The memory clobber stops the compiler from
  // moving memory accesses across the port access.
  __asm__ volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void IoPorts::write(uint16_t port, uint8_t value) {
  __asm__ volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

}  // namespace platform::uefi
