#include "platform/host/console/ansi_sequences.h"

namespace platform::host {
namespace {

// CGA order (blue, green, red) to ANSI order (red, green, blue).
unsigned ansi_colour(unsigned cga) {
  return ((cga & 1u) << 2) | (cga & 2u) | ((cga & 4u) >> 2);
}

}  // namespace

std::string ansi_attribute(uint8_t attribute) {
  if (attribute == 0x07) return ansi_reset();
  unsigned fg = attribute & 0x0Fu;
  unsigned bg = (attribute >> 4) & 0x0Fu;
  unsigned fg_code = ((fg & 8u) ? 90u : 30u) + ansi_colour(fg & 7u);
  // Appended piece by piece: GCC 12 at -O3 misreads `";" + std::string` as
  // an overlapping copy (-Werror=restrict).
  std::string out = "\x1b[0;";
  out += std::to_string(fg_code);
  if (bg != 0) {
    out += ';';
    out += std::to_string(((bg & 8u) ? 100u : 40u) + ansi_colour(bg & 7u));
  }
  out += 'm';
  return out;
}

std::string ansi_cursor(uint32_t column, uint32_t row) {
  return "\x1b[" + std::to_string(static_cast<uint64_t>(row) + 1) + ";" +
         std::to_string(static_cast<uint64_t>(column) + 1) + "H";
}

std::string ansi_clear_screen() {
  return "\x1b[2J\x1b[H";
}

std::string ansi_reset() {
  return "\x1b[0m";
}

}  // namespace platform::host
