#include "qvx/chips/flash_chips.h"

#include "ec/flash_chip_size.h"

namespace qvx {
namespace {

// One row per manufacturer byte (the first identification byte). A field
// a row leaves out keeps the value of the unknown-manufacturer row
// (FlashChip's member initializers, shown in brackets). A new chip maker
// is one row here; nothing else in qvx looks at the byte.
//
// .manufacturer         = first byte of the JEDEC (0x9F) or RES (0xAB) answer
// .vendor               = text of the vendor line after " SPI Vendor       : ", as shown,
//                         trailing space included [none: no vendor line]
// .vendor_type_a        = shown instead when the sixteenth identification byte is 0
//                         (the part was read by JEDEC, not by RES) [none]
// .identify_by_res      = a JEDEC answer of this byte: identify again by RES [no]
// .res_aai_byte         = identified by RES: the AAI program writes one byte per
//                         cycle (0xAF) instead of two (0xAD) [no]
// The two erase steps. The general path clears each 64 KB block as a run
// of steps; the area paths (/BK, /Mn, /Bp, /O) clear 4 KB apart (and so
// does /T, which identifies nothing and takes the unknown row's).
// Each opcode is the one the part erases that step with, not the part's
// largest erase: a 64 KB opcode belongs here only on a part without a
// smaller one, with its reach saying so (the plan then refuses the area
// paths, whose steps would erase what they must keep).
// .general_erase_opcode = opcode of each general-path step [0x20]
// .general_erase_step   = bytes between two general-path steps [4 KB]
// .general_erase_reach  = bytes one general-path step really erases [4 KB]
// .area_erase_opcode    = opcode of each 4 KB step of the area paths [0x20]
// .area_erase_reach     = bytes one of those steps really erases [4 KB]
// .program              = program routine: aai_word (AAI, byte or word by
//                         .res_aai_byte), pages32, pages [pages]
// .program_capacity     = .program applies only to this capacity byte (third
//                         identification byte); others take pages [any]
// .ewsr_with_wren       = write enable sends 0x50 after 0x06, and the unprotect
//                         step sends 0x50 just before its 0x01 [no]
// .protect_status       = status byte /PB writes with 0x01 [0x06]
// .protect_ewsr         = /PB sends 0x50 just before its 0x01 [no]
// .protect_status2      = /PB reads status register 2 (0x35) and writes it back
//                         unchanged as 0x01's second byte [no]
// Chip sizes are not here: ec/flash_chip_size holds the one table of them.
constexpr uint32_t kK = 1024;

constexpr FlashChip kFlashChips[] = {
    {
        // JEDEC read answered 0: the part speaks only RES.
        .manufacturer = 0x00,
        .identify_by_res = true,
    },
    {.manufacturer = 0x01, .vendor = u"Spansion "},
    {.manufacturer = 0x1C, .vendor = u"EON "},
    {.manufacturer = 0x1F, .vendor = u"Atmel "},
    {
        // Only a 64 KB block erase: each 4 KB step, and each area-path
        // step, erases the whole 64 KB block around it.
        .manufacturer = 0x20,
        .vendor = u"ST ",
        .general_erase_opcode = SPI_BLOCK_ERASE,
        .general_erase_step = 4 * kK,
        .general_erase_reach = 64 * kK,
        .area_erase_opcode = SPI_BLOCK_ERASE,
        .area_erase_reach = 64 * kK,
    },
    {.manufacturer = 0x37, .vendor = u"AMIC "},
    {.manufacturer = 0x7F, .vendor = u"PMCDevice "},
    {.manufacturer = 0x8C, .vendor = u"ESMT "},
    {
        .manufacturer = 0xBF,
        .vendor = u"SST ",
        .res_aai_byte = true,
        .program = ProgramMethod::aai_word,
        .ewsr_with_wren = true,
        .protect_ewsr = true,
    },
    {
        .manufacturer = 0xC2,
        .vendor = u"MXIC ",
        .program = ProgramMethod::pages32,
        .program_capacity = 0x10,
    },
    {.manufacturer = 0xC8, .vendor = u"GigaDevice "},
    {
        // 0x50 before 0x01 would write only the volatile status bits, which
        // the next power-off forgets; without it the write enable already
        // sent makes the protection a lasting one.
        .manufacturer = 0xEF,
        .vendor = u"Winbond ",
        .protect_status = 0x64,
        .protect_ewsr = false,
        .protect_status2 = true,
    },
    {
        // The EC's own flash: 1 KB erase units, areas in 4 KB sectors.
        .manufacturer = 0xFF,
        .vendor = u"QVE ",
        .vendor_type_a = u"QVE A type",
        .general_erase_opcode = SPI_ERASE_1K,
        .general_erase_step = 1 * kK,
        .general_erase_reach = 1 * kK,
        .area_erase_opcode = SPI_SE_4K,
        .area_erase_reach = 4 * kK,
        .program = ProgramMethod::aai_word,
    },
};
constexpr FlashChip kUnknownChip{};

constexpr bool one_row_per_manufacturer() {
  for (const FlashChip& a : kFlashChips) {
    int rows = 0;
    for (const FlashChip& b : kFlashChips) rows += a.manufacturer == b.manufacturer;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(one_row_per_manufacturer(), "a manufacturer byte has more than one row");

}  // namespace

const FlashChip& flash_chip(uint8_t manufacturer) {
  for (const FlashChip& chip : kFlashChips) {
    if (chip.manufacturer == manufacturer) return chip;
  }
  return kUnknownChip;
}

ProgramMethod program_method(const uint8_t spi_device_id[16], bool sst_aai_byte) {
  const FlashChip& chip = flash_chip(spi_device_id[0]);
  if (chip.program_capacity >= 0 && chip.program_capacity != spi_device_id[2]) {
    return ProgramMethod::pages;
  }
  if (chip.program == ProgramMethod::aai_word && sst_aai_byte) return ProgramMethod::aai_byte;
  return chip.program;
}

uint64_t flash_chip_size(const uint8_t spi_device_id[16]) {
  return ec::flash_chip_size(spi_device_id[0], spi_device_id[2]);
}

}  // namespace qvx
