#pragma once
// Where qvx's report lines stand on the screen, as SetCursorPosition
// (column, row) takes them.
#include <stdint.h>

namespace qvx {

inline constexpr uint32_t SCREEN_COLUMN = 1;
inline constexpr uint32_t SCREEN_ROW_BANNER = 1;
inline constexpr uint32_t SCREEN_ROW_ACK_FAIL = 2;
inline constexpr uint32_t SCREEN_ROW_DEVICE_ID = 3;
inline constexpr uint32_t SCREEN_ROW_VENDOR = 4;

}  // namespace qvx
