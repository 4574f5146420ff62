#pragma once
// ANSI terminal sequences for the console operations of the programs.
// Text attributes are the common Windows console / UEFI layout: bits 0-3 the
// foreground (1 blue, 2 green, 4 red, 8 bright), bits 4-6 the background,
// bit 7 a bright background (Windows only).
#include <stdint.h>

#include <string>

namespace platform::host {

// 0x07 (light grey on black, the default of both consoles) resets to the
// terminal's own colours; a black background is left to the terminal.
std::string ansi_attribute(uint8_t attribute);
// Rows and columns count from 0 as on UEFI.
std::string ansi_cursor(uint32_t column, uint32_t row);
std::string ansi_clear_screen();
std::string ansi_reset();

}  // namespace platform::host
