// printf through ec::print on the ConOut console (see std_print.h).
#include "platform/uefi/support/std_print.h"

#include "ec/format.h"
#include "platform/uefi/support/conout_console.h"

namespace platform::uefi {

// Formats twice: first into a null buffer of capacity 0, only to learn the length, then to the
// console. One walk uses up a va_list, so the measuring pass gets its own copy and args stays
// fresh for the printing pass.
int vprintf(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  size_t length = ec::format_narrow(nullptr, 0, format, measure);
  va_end(measure);
  ec::vprint(console(), format, args);
  return static_cast<int>(length);
}

int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = vprintf(format, args);
  va_end(args);
  return length;
}

int snprintf(char* out, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A result of capacity or more therefore tells the caller that the text was cut.
  size_t length = ec::format_narrow(out, capacity, format, args);
  va_end(args);
  return static_cast<int>(length);
}

}  // namespace platform::uefi
