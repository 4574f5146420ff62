/*
 * Reads the board's 16-bit identifier through an index/data port pair and compares it with the low
 * 16 bits of the hexadecimal setting.
 */
#include "trellictool/project_check.h"

#include <errno.h>
#include <stdlib.h>

#include <limits>

namespace trellictool {

uint16_t read_board_ssid(ec::Ports& ports, const ec::PortContext& context) {
  // The index write selects the register the next data read returns, so each pair must stay
  // together.
  ports.write(context.aux_index_port, AUX_REG_SSID_HIGH);
  const uint8_t high = ports.read(context.aux_data_port);
  ports.write(context.aux_index_port, AUX_REG_SSID_LOW);
  const uint8_t low = ports.read(context.aux_data_port);
  return static_cast<uint16_t>(high * 256 + low);
}

bool parse_ssid_setting(const std::string& text, int32_t& value) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtoll never clears errno, so a stale ERANGE would reject a good number.
  errno = 0;
  const long long number = strtoll(start, &end, 16);
  if (end == start) return false;  // no hexadecimal number at all
  if (errno == ERANGE || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  value = static_cast<int32_t>(number);
  return true;
}

ProjectCheck check_project(ec::Ports& ports, const ec::PortContext& context,
                           const std::string& ssid_setting) {
  const uint16_t board = read_board_ssid(ports, context);
  int32_t expected = 0;
  if (!parse_ssid_setting(ssid_setting, expected)) return ProjectCheck::bad_setting;
  // Higher bits are dropped: a setting of 11234 matches board 0x1234, and -1 matches 0xFFFF.
  return static_cast<uint16_t>(expected & 0xFFFF) == board ? ProjectCheck::match
                                                           : ProjectCheck::mismatch;
}

}  // namespace trellictool
