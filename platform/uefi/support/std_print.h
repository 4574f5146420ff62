#pragma once
// printf-style narrow output for StdLib-style code: the project's one
// formatter (ec::print) on the program's console. Text is UTF-8; a line
// feed reaches the screen as CR LF. Names live in platform::uefi.
//
// There is deliberately no sprintf: formatting into a buffer takes its size
// (snprintf here, or ec::snformat).
#include <stdarg.h>
#include <stddef.h>

namespace platform::uefi {

// Returns the number of bytes printed.
int printf(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
int vprintf(const char* format, va_list args);
// As C's snprintf: always terminated, cut at capacity - 1, returns the full length.
int snprintf(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(gnu_printf, 3, 4)));

}  // namespace platform::uefi
