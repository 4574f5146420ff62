/*
 * Holds the hand-written table of what qvx is expected to do on each preset and completes it with
 * the lines qvx prints there. The first call to qvx_preset_rows() copies the constant rows,
 * renders their device and vendor lines from the expected texts and keeps the result for the rest
 * of the run. qvx_preset_row() searches that same copy, so pointers to rows and to their lines
 * stay valid between calls.
 */
#include "tests/support/qvx_preset_rows.h"

#include <deque>

#include "tests/support/expected_texts.h"

namespace tests {

namespace {

using P = PresetProgram;
using S = PresetProtect;

// A new simulator preset needs its row here (PresetCoverage says so).
const std::vector<QvxPresetRow> kRows = {
    {.preset = "ef-dual-status",
     .device_id = {0xef, 0x40, 0x14, 0x00},
     .vendor = "Winbond ",
     .protect = S::both_registers},
    {.preset = "bf-aai-word",
     .device_id = {0xbf, 0x25, 0x8e, 0x00},
     .vendor = "SST ",
     .program = P::aai_word,
     .page_size = 1,
     .ewsr_with_wren = true,
     .protect = S::status1_after_ewsr,
     .powers_up_protected = true},
    {.preset = "bf-aai-byte",
     .device_id = {0xbf, 0x44, 0xbf, 0x44},
     .vendor = "SST ",
     .res_path = true,
     .sst_aai_byte = true,
     .program = P::aai_byte,
     .page_size = 1,
     .ewsr_with_wren = true,
     .protect = S::status1_after_ewsr,
     .powers_up_protected = true},
    {.preset = "c2-page32",
     .device_id = {0xc2, 0x22, 0x10, 0x00},
     .vendor = "MXIC ",
     .program = P::pages32,
     .page_size = 32},
    {.preset = "c2-page256",
     .device_id = {0xc2, 0x20, 0x10, 0x00},
     .vendor = "MXIC ",
     .program = P::pages32},
    {.preset = "20-erase64k",
     .device_id = {0x20, 0x20, 0x14, 0x00},
     .vendor = "ST ",
     .general_erase_opcode = 0xD8,
     .area_erase_opcode = 0xD8,
     .whole_block_erase_only = true,
     .sector_erase = false},
    {.preset = "qve-eflash",
     .device_id = {0xff, 0xff, 0xfe, 0x00},
     .vendor = "QVE A type",
     .general_erase_opcode = 0xD7,
     .general_erase_step = 0x400,
     .program = P::aai_word,
     .page_size = 0},
    {.preset = "qve-eflash-b",
     .device_id = {0xff, 0xff, 0xfe, 0x00},
     .vendor = "QVE ",
     .res_path = true,
     .general_erase_opcode = 0xD7,
     .general_erase_step = 0x400,
     .program = P::aai_word,
     .page_size = 0},
    {.preset = "c8-plain", .device_id = {0xc8, 0x40, 0x14, 0x00}, .vendor = "GigaDevice "},
    {.preset = "c2-2m", .device_id = {0xc2, 0x20, 0x15, 0x00}, .vendor = "MXIC "},
    {.preset = "c8-4m", .device_id = {0xc8, 0x40, 0x16, 0x00}, .vendor = "GigaDevice "},
    {.preset = "ef-16m",
     .device_id = {0xef, 0x40, 0x18, 0x00},
     .vendor = "Winbond ",
     .protect = S::both_registers},
};

// The rows with their lines put in; the lines live as long as the program.
std::vector<QvxPresetRow> with_lines() {
  // A deque, because emplace_back does not move the strings already in it, and the rows keep their
  // c_str(). In a vector, growth would move short strings and leave earlier rows with dangling
  // pointers.
  static std::deque<std::string> lines;
  std::vector<QvxPresetRow> rows = kRows;
  for (QvxPresetRow& row : rows) {
    const uint8_t* id = row.device_id;
    row.device_line =
        lines.emplace_back(texts::printed("qvx.identify.device_id", id[0], id[1], id[2], id[3]))
            .c_str();
    // An empty vendor means that no vendor line is expected, so vendor_line keeps its default ""
    // instead of a line with a blank name.
    if (*row.vendor != '\0') {
      row.vendor_line =
          lines.emplace_back(texts::printed("qvx.identify.spi_vendor", row.vendor)).c_str();
    }
  }
  return rows;
}

}  // namespace

const std::vector<QvxPresetRow>& qvx_preset_rows() {
  // If an expected text is missing, with_lines() throws, no rows are kept and the next call starts
  // over.
  static const std::vector<QvxPresetRow> rows = with_lines();
  return rows;
}

const QvxPresetRow* qvx_preset_row(const std::string& preset) {
  for (const QvxPresetRow& row : qvx_preset_rows()) {
    // Compares the characters, not the addresses, because preset is a std::string.
    if (preset == row.preset) return &row;
  }
  return nullptr;
}

}  // namespace tests
