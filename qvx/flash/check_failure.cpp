#include "qvx/flash/check_failure.h"

#include <stdarg.h>

#include "ec/format.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

// Appends `text` to out[0..length), keeping the terminator.
void append(char16_t* out, size_t capacity, size_t& length, const char16_t* text) {
  for (; *text != u'\0' && length + 1 < capacity; ++text) out[length++] = *text;
  out[length] = u'\0';
}

}  // namespace

void format_failure(char16_t* out, size_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  ec::format_wide(out, capacity, format, args);
  va_end(args);
}

void note_check_failure(FlashRun& run, uint32_t address, const char16_t* label,
                        const char16_t* failure, const char16_t* tail) {
  char16_t line[160];
  size_t length = 0;
  line[0] = u'\0';
  append(line, sizeof line / sizeof line[0], length, label);
  append(line, sizeof line / sizeof line[0], length, failure);
  append(line, sizeof line / sizeof line[0], length, tail);
  note_reason(run.env, line);
  run.first_difference = address & 0xFFFFFF;
}

}  // namespace qvx
