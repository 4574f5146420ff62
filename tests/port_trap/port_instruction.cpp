#include "port_instruction.h"

namespace port_trap {

PortInstruction decode_port_instruction(const uint8_t* bytes, size_t size) {
  PortInstruction in;
  bool operand16 = false;
  size_t at = 0;
  // Legacy prefixes, then at most one REX (which changes nothing here).
  while (at < size && at < 4 && (bytes[at] == 0x66 || bytes[at] == 0xF2 || bytes[at] == 0xF3)) {
    if (bytes[at] == 0x66) operand16 = true;
    ++at;
  }
  if (at < size && (bytes[at] & 0xF0) == 0x40) ++at;
  if (at >= size) return in;
  const uint8_t opcode = bytes[at++];
  const unsigned wide = operand16 ? 16 : 32;
  switch (opcode) {
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7:
      if (at >= size) return in;
      in.immediate = bytes[at++];
      break;
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
      in.port_in_dx = true;
      break;
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
      in.port_in_dx = true;
      in.string = true;
      break;
    default:
      return in;
  }
  // Bit 0 chooses byte or wide, bit 1 OUT or IN (for 6C-6F: INS or OUTS).
  in.width = (opcode & 1) ? wide : 8;
  in.out = (opcode & 2) != 0;
  in.length = at;
  in.valid = true;
  return in;
}

}  // namespace port_trap
