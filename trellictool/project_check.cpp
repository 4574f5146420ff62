#include "trellictool/project_check.h"

#include <errno.h>
#include <stdlib.h>

#include <stdio.h>

#include <limits>

#include "trellictool/messages.h"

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
                           const std::string& ssid_setting, ProjectIds* ids) {
  const uint16_t board = read_board_ssid(ports, context);
  int32_t expected = 0;
  const bool parsed = parse_ssid_setting(ssid_setting, expected);
  const uint16_t low = parsed ? static_cast<uint16_t>(expected & 0xFFFF) : 0;
  if (ids != nullptr) *ids = ProjectIds{board, low};
  if (!parsed) return ProjectCheck::bad_setting;
  return low == board ? ProjectCheck::match : ProjectCheck::mismatch;
}

std::string project_check_detail(ProjectCheck verdict, const ProjectIds& ids,
                                 const std::string& ssid_setting) {
  // The setting as written, cut short and with control bytes shown as '?':
  // it comes from a file and goes to a console.
  std::string setting;
  for (const char c : ssid_setting.substr(0, SSID_SETTING_SHOWN)) {
    setting += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  if (ssid_setting.size() > SSID_SETTING_SHOWN) setting += "...";
  // A read of a port nobody decodes floats to 0xFF; 0x00 needs a device
  // that drives the bus.
  const char* hint = ids.board == 0xFFFF   ? SSID_HINT_NO_ANSWER
                     : ids.board == 0x0000 ? SSID_HINT_ZERO
                                           : "";
  char line[512];
  if (verdict == ProjectCheck::bad_setting) {
    snprintf(line, sizeof line, SSID_SETTING_UNREAD, ids.board, setting.c_str(), hint);
  } else {
    snprintf(line, sizeof line, SSID_COMPARED, ids.board, setting.c_str(), ids.expected, hint);
  }
  return line;
}

}  // namespace trellictool
