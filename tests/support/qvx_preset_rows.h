#pragma once
// What qvx does on each preset of the simulated notebook, one row a preset:
// the lines its identification prints and the shape of its wire (erase
// steps, program method, the 0x50s and the /PB sequence). Written from the
// utility's documented sequences by manufacturer, never from a run of the
// code. The wire tables and the identification tests read their
// expectations here, so a test never branches on a manufacturer byte; a
// coverage test checks that every preset has a row.
#include <stdint.h>

#include <string>
#include <vector>

namespace tests {

enum class PresetProgram { pages, pages32, aai_word, aai_byte };

// How /PB writes the status: one byte; one byte just after 0x50; or status
// register 2 read (0x35) and both written back, a second's pause before.
enum class PresetProtect { status1, status1_after_ewsr, both_registers };

// The member initializers are a plain page-program part; a row names what
// differs.
struct QvxPresetRow {
  const char* preset = "";
  // The identification as qvx shows it: the four bytes of its device line
  // and the maker's name as its vendor line spells it (trailing space
  // included; "": no vendor line). The names live here, beside the rest of
  // what qvx does on the part, not in the expected texts.
  uint8_t device_id[4] = {};
  const char* vendor = "";
  // Those lines as printed (qvx.identify.device_id, qvx.identify.spi_vendor),
  // filled in by qvx_preset_rows().
  const char* device_line = "";
  const char* vendor_line = "";
  bool res_path = false;      // the JEDEC read answers 0: the RES read follows
  bool sst_aai_byte = false;  // the RES path leaves AAI byte programming chosen
  // The wire.
  uint8_t general_erase_opcode = 0x20;   // each step of the general path's block erase
  uint32_t general_erase_step = 0x1000;  // bytes between those steps
  uint8_t area_erase_opcode = 0x20;      // each 4 KB step of the area paths (/BK, /Mn)
  bool whole_block_erase_only = false;   // an area step erases 64 KB: /BK and /Mn are refused
  PresetProgram program = PresetProgram::pages;
  uint32_t page_size = 256;     // what one 0x02 can program (0: no 0x02)
  bool sector_erase = true;     // the part has the 4 KB erase 0x20 that /T sends whatever the part
  bool ewsr_with_wren = false;  // write enable sends 0x50 after 0x06, unprotect 0x50 before 0x01
  PresetProtect protect = PresetProtect::status1;  // how /PB writes the status
  bool powers_up_protected = false;  // the whole part protected at power-up: /T writes nothing
};

// Every row, in any order (tests find a preset's row by its name). The
// first call reads the expected texts.
const std::vector<QvxPresetRow>& qvx_preset_rows();
// The row of `preset`; null when it has none.
const QvxPresetRow* qvx_preset_row(const std::string& preset);

}  // namespace tests
