#pragma once
// What differs between flash manufacturers, as data: the erase opcodes and
// units, the program routine, the boot-block protection bytes. One table
// each, in manufacturer_rules.cpp. Write enable's extra 0x50 for 0xBF parts
// is the one other place that looks at the manufacturer byte.
#include <stddef.h>
#include <stdint.h>

namespace qvx {

struct EraseRule {
  uint8_t block_opcode;   // vEraseBlock's opcode
  uint32_t block_unit;    // bytes each vEraseBlock step advances
  uint32_t block_reach;   // bytes one vEraseBlock step really erases
  uint8_t sector_opcode;  // vEraseSectors' opcode (4 KB steps)
  uint32_t sector_reach;  // bytes one vEraseSectors step really erases
};
const EraseRule& erase_rule(uint8_t manufacturer);

enum class ProgramMethod : uint8_t { aai_byte, aai_word, pages32, pages };
ProgramMethod program_method(const uint8_t spi_device_id[16], bool sst_aai_byte);

struct ProtectRule {
  bool enable_status_write;  // 0x50 before writing the status register
  bool read_status2;         // read register 2 (0x35) and write it back unchanged
  uint8_t status;            // first status byte written with 0x01
};
const ProtectRule& protect_rule(uint8_t manufacturer);

// The chip's size in bytes from its identification (manufacturer and
// capacity byte); 0 when the code does not say.
uint64_t flash_chip_size(const uint8_t spi_device_id[16]);

}  // namespace qvx
