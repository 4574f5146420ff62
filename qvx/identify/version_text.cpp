/*
 * Builds version texts in a fixed buffer and orders them byte by byte.
 */
#include "qvx/identify/version_text.h"

#include <stdarg.h>

#include "ec/format.h"

namespace qvx {
namespace {

void format_into(VersionText& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ec::format_narrow(out.text, sizeof out.text, format, args);
  va_end(args);
}

}  // namespace

void format_version(VersionText& out, const char* format, uint8_t number, uint8_t letter) {
  format_into(out, format, number, letter);
}

int compare_version(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a);
    const unsigned char y = static_cast<unsigned char>(*b);
    if (x != y) return x < y ? -1 : 1;
    // Both bytes are equal here, so one test covers both ends. "09Z" against "10A" is already
    // decided at the first byte: '0' is below '1', giving -1.
    if (x == '\0') return 0;
  }
}

}  // namespace qvx
