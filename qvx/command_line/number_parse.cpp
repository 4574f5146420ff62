#include "qvx/command_line/number_parse.h"

#include <limits.h>

namespace qvx {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

int64_t parse_number(const char* text, int base) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // "0x" counts as a prefix only when a hexadecimal digit follows it;
  // otherwise the "0" alone is the number, as strtol has it.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) p += 2;
  // Accumulate as a negative magnitude: its range holds INT64_MIN too.
  int64_t value = 0;
  bool overflow = false;
  for (; digit_value(*p) < base; ++p) {
    const int digit = digit_value(*p);
    if (value < (INT64_MIN + digit) / base) {
      overflow = true;
    } else {
      value = value * base - digit;
    }
  }
  if (negative) return overflow ? INT64_MIN : value;
  if (overflow || value == INT64_MIN) return INT64_MAX;
  return -value;
}

bool is_whole_number(const char* text, int base) {
  if (text == nullptr) return false;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  if (*p == '\0') return false;
  for (; *p != '\0'; ++p) {
    if (digit_value(*p) >= base) return false;
  }
  return true;
}

int32_t parse_number32(const char* text, int base) {
  const int64_t value = parse_number(text, base);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace qvx
