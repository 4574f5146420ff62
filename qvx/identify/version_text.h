#pragma once
// The version texts of the version mode and their byte-wise compare.
#include <stdint.h>

namespace qvx {

// Room for a three-digit major number, a letter and the terminator, with
// margin ("%02d%c" of 255 and a letter is four characters).
struct VersionText {
  char text[12] = {};
};

// Formats two bytes with a two-conversion format ("%02d%c" or "%02x%c"). A
// letter byte of 0 ends the text after the number.
void format_version(VersionText& out, const char* format, uint8_t number, uint8_t letter);

// Lexicographic order of zero-terminated texts over unsigned bytes: the
// first differing byte decides, a proper prefix is the smaller.
// Negative, 0 or positive.
int compare_version(const char* a, const char* b);

}  // namespace qvx
