#pragma once
// Everything qvx does differently by flash manufacturer, as one table of
// rows in flash_chips.cpp (its legend describes the fields). No code
// compares a manufacturer byte: it looks the row up and reads its fields.
#include <stddef.h>
#include <stdint.h>

#include "ec/flash_protocol.h"

namespace qvx {

using namespace ec::protocol;

enum class ProgramMethod : uint8_t { aai_byte, aai_word, pages32, pages };

// The member initializers are the row of a manufacturer the table does not
// know; a row names only what differs from them.
struct FlashChip {
  uint8_t manufacturer = 0;
  const char16_t* vendor = nullptr;
  const char16_t* vendor_type_a = nullptr;
  bool identify_by_res = false;
  bool res_aai_byte = false;
  uint8_t general_erase_opcode = SPI_SE_4K;
  uint32_t general_erase_step = 0x1000;
  uint32_t general_erase_reach = 0x1000;
  uint8_t area_erase_opcode = SPI_SE_4K;
  uint32_t area_erase_reach = 0x1000;
  ProgramMethod program = ProgramMethod::pages;
  int16_t program_capacity = -1;
  bool ewsr_with_wren = false;
  uint8_t protect_status = 0x06;
  bool protect_ewsr = false;
  bool protect_status2 = false;
};

// The row of a manufacturer byte; the unknown-manufacturer row when none.
const FlashChip& flash_chip(uint8_t manufacturer);

// The routine that programs the identified part: the row's method, AAI
// byte by byte when `sst_aai_byte`, page programming when the row's method
// is tied to another capacity byte.
ProgramMethod program_method(const uint8_t spi_device_id[16], bool sst_aai_byte);

// The chip's size in bytes from its identification (manufacturer and
// capacity byte, ec/flash_chip_size's table); 0 when the code does not say.
uint64_t flash_chip_size(const uint8_t spi_device_id[16]);

}  // namespace qvx
