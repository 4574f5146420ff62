#pragma once
// The x86 port instructions a program may execute, decoded from the bytes
// at the faulting instruction pointer: IN and OUT with an 8-bit immediate
// port (E4-E7) or the port in DX (EC-EF), with or without the 0x66
// operand-size prefix, and the string forms (INS/OUTS, 6C-6F), which are
// recognised only to be refused.
#include <stddef.h>
#include <stdint.h>

namespace port_trap {

struct PortInstruction {
  bool valid = false;   // false: not a port instruction
  bool out = false;     // OUT (a write) or IN (a read)
  bool string = false;  // INS or OUTS
  bool port_in_dx = false;
  uint8_t immediate = 0;  // the port, when not in DX
  unsigned width = 0;     // bits: 8, 16 or 32
  size_t length = 0;      // bytes, prefixes included
};

// `bytes` holds `size` bytes from the instruction pointer on.
PortInstruction decode_port_instruction(const uint8_t* bytes, size_t size);

}  // namespace port_trap
