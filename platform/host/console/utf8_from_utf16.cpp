/*
 * Converts UTF-16 that arrives in pieces to UTF-8 appended to the caller's string. The decoder's
 * one piece of state is a high surrogate whose partner has not come yet; append resolves it with
 * the next unit, and flush has to be called after the last piece or it is lost.
 */
#include "platform/host/console/utf8_from_utf16.h"

namespace host {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool is_high(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

void append_utf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void Utf16Decoder::append(const char16_t* text, size_t length, std::string& out) {
  for (size_t i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (pending_high_ != 0) {
      char16_t high = pending_high_;
      pending_high_ = 0;
      if (is_low(c)) {
        // Each surrogate carries ten bits of the code point above 0x10000: D83D DE00 gives 0x10000
        // + 0xF400 + 0x200 = 0x1F600.
        uint32_t cp = 0x10000 + ((static_cast<uint32_t>(high) - 0xD800) << 10) +
                      (static_cast<uint32_t>(c) - 0xDC00);
        append_utf8(cp, out);
        continue;
      }
      // The waiting surrogate had no partner. The current unit is not used up by this and is still
      // handled below, where it may start a pair itself.
      append_utf8(kReplacement, out);
    }
    if (is_high(c)) {
      pending_high_ = c;
    } else if (is_low(c)) {
      append_utf8(kReplacement, out);
    } else {
      append_utf8(c, out);
    }
  }
}

void Utf16Decoder::flush(std::string& out) {
  if (pending_high_ != 0) {
    append_utf8(kReplacement, out);
    pending_high_ = 0;
  }
}

}  // namespace host
