#pragma once
// The one formatter of the project.
//
// print(): the C printf subset the programs use (flags "-0+ #", width,
// precision, lengths hh h l ll z j, conversions d i u x X o c s p %), written
// to the console as UTF-8 text.
//
// wprint(): the UEFI print-library conventions, written to the console as
// UTF-16: %s wide string, %a narrow string, %c one UTF-16 character, %r an
// EFI status by name (given as its code()), %d %u %x %X with "-0" flags and
// width, "l"/"L" for 64-bit values (32-bit otherwise), %p a pointer, %% a
// percent sign.
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "ec/console.h"
#include "ec/efi_status.h"

namespace ec {

// gnu_printf: format checks follow C's rules on every target (mingw's plain
// "printf" archetype would check against the system msvcrt's).
void print(Console& console, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
void vprint(Console& console, const char* format, va_list args);

void wprint(Console& console, const char16_t* format, ...);
void vwprint(Console& console, const char16_t* format, va_list args);

// Formatting into a caller's buffer. The output is always terminated (when
// capacity > 0) and cut at capacity - 1 units; the return value is the full
// length the output would have had.
size_t format_narrow(char* out, size_t capacity, const char* format, va_list args);
size_t format_wide(char16_t* out, size_t capacity, const char16_t* format, va_list args);
size_t snformat(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(gnu_printf, 3, 4)));

// The name %r prints for an EFI status ("Success", "Time out", ...); null for
// a value without a name.
const char* efi_status_name(EfiStatus status);

// Length of a null-terminated UTF-16 string.
size_t wide_length(const char16_t* text);

}  // namespace ec
