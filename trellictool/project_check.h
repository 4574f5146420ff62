#pragma once
// The machine's project identifier (SSID) and its check against the setting.
#include <stdint.h>

#include <string>

#include "ec/port_context.h"
#include "ec/ports.h"

namespace trellictool {

// Auxiliary registers that hold the project identifier.
inline constexpr uint8_t AUX_REG_SSID_HIGH = 0x0C;
inline constexpr uint8_t AUX_REG_SSID_LOW = 0x0B;

// Reads registers 0x0C (high byte) and 0x0B (low byte) of the EC's auxiliary
// index/data pair.
uint16_t read_board_ssid(ec::Ports& ports, const ec::PortContext& context);

// The SSID setting as a base-16 conversion reads it: leading whitespace, an
// optional sign, an optional 0x/0X, hex digits up to the first other byte.
// False when it holds no number or the number is outside the signed 32-bit
// range.
[[nodiscard]] bool parse_ssid_setting(const std::string& text, int32_t& value);

enum class ProjectCheck : uint8_t { match, mismatch, bad_setting };

// What the check compared: the identifier the board reported and the low 16
// bits of the setting (0 when the setting holds no number).
struct ProjectIds {
  uint16_t board = 0;
  uint16_t expected = 0;
};

// Reads the board, converts the setting and compares the low 16 bits; `ids`
// (when given) receives both sides.
ProjectCheck check_project(ec::Ports& ports, const ec::PortContext& context,
                           const std::string& ssid_setting, ProjectIds* ids = nullptr);

// The line after "SSID error.": both identifiers, the setting as written, and
// what a board's 0xFFFF or 0x0000 most likely means. Starts with the line end
// the defined "SSID error." lacks; ends with one.
std::string project_check_detail(ProjectCheck verdict, const ProjectIds& ids,
                                 const std::string& ssid_setting);

}  // namespace trellictool
