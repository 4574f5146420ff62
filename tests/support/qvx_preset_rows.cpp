#include "tests/support/qvx_preset_rows.h"

namespace tests {

namespace {

using P = PresetProgram;
using S = PresetProtect;

// A new simulator preset needs its row here (PresetCoverage says so).
const std::vector<QvxPresetRow> kRows = {
    {.preset = "ef-dual-status",
     .device_line = " Device ID        : ef 40 14 0 ",
     .vendor_line = " SPI Vendor       : Winbond \n",
     .protect = S::both_registers},
    {.preset = "bf-aai-word",
     .device_line = " Device ID        : bf 25 8e 0 ",
     .vendor_line = " SPI Vendor       : SST \n",
     .program = P::aai_word,
     .page_size = 1,
     .ewsr_with_wren = true,
     .protect = S::status1_after_ewsr,
     .powers_up_protected = true},
    {.preset = "bf-aai-byte",
     .device_line = " Device ID        : bf 44 bf 44 ",
     .vendor_line = " SPI Vendor       : SST \n",
     .res_path = true,
     .sst_aai_byte = true,
     .program = P::aai_byte,
     .page_size = 1,
     .ewsr_with_wren = true,
     .protect = S::status1_after_ewsr,
     .powers_up_protected = true},
    {.preset = "c2-page32",
     .device_line = " Device ID        : c2 22 10 0 ",
     .vendor_line = " SPI Vendor       : MXIC \n",
     .program = P::pages32,
     .page_size = 32},
    {.preset = "c2-page256",
     .device_line = " Device ID        : c2 20 10 0 ",
     .vendor_line = " SPI Vendor       : MXIC \n",
     .program = P::pages32},
    {.preset = "20-erase64k",
     .device_line = " Device ID        : 20 20 14 0 ",
     .vendor_line = " SPI Vendor       : ST \n",
     .general_erase_opcode = 0xD8,
     .area_erase_opcode = 0xD8,
     .whole_block_erase_only = true,
     .sector_erase = false},
    {.preset = "qve-eflash",
     .device_line = " Device ID        : ff ff fe 0 ",
     .vendor_line = " SPI Vendor       : QVE A type\n",
     .general_erase_opcode = 0xD7,
     .general_erase_step = 0x400,
     .program = P::aai_word,
     .page_size = 0},
    {.preset = "qve-eflash-b",
     .device_line = " Device ID        : ff ff fe 0 ",
     .vendor_line = " SPI Vendor       : QVE \n",
     .res_path = true,
     .general_erase_opcode = 0xD7,
     .general_erase_step = 0x400,
     .program = P::aai_word,
     .page_size = 0},
    {.preset = "c8-plain",
     .device_line = " Device ID        : c8 40 14 0 ",
     .vendor_line = " SPI Vendor       : GigaDevice \n"},
};

}  // namespace

const std::vector<QvxPresetRow>& qvx_preset_rows() {
  return kRows;
}

const QvxPresetRow* qvx_preset_row(const std::string& preset) {
  for (const QvxPresetRow& row : kRows) {
    if (preset == row.preset) return &row;
  }
  return nullptr;
}

}  // namespace tests
