#pragma once
// Numbers on the command line, read as the C library's strtol reads them:
// leading blanks, an optional sign, "0x"/"0X" accepted in base 16, digits up
// to the first character that is not one of the base; no digits give 0.
// A value beyond the 64-bit range saturates, as strtol does at LONG_MAX.
#include <stdint.h>

namespace qvx {

int64_t parse_number(const char* text, int base);

// True when `text` is wholly a number of `base`: an optional sign, "0x" or
// "0X" in base 16, then one or more digits of the base and nothing else.
// Command-line values must pass this before parse_number reads them.
bool is_whole_number(const char* text, int base);

// The same value narrowed to 32 bits, saturating instead of wrapping, so a
// huge size never turns into a small one.
int32_t parse_number32(const char* text, int base);

}  // namespace qvx
