// UTF-8 <-> UTF-16 conversion (see utf.h).
#include "platform/uefi/support/utf.h"

namespace uefi {
namespace {

bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

// Returns how many characters it stored: 0 in mid-sequence, usually 1, and 2 when a byte both
// breaks a sequence and yields a character itself. For example, E2 then 41 gives the replacement
// character and 'A', so out needs two places.
int Utf8Decoder::feed(uint8_t byte, char32_t out[2]) {
  int count = 0;
  if (needed_ != 0) {
    if ((byte & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 82 AC runs 0x2, 0x82, 0x20AC.
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--needed_ != 0) return 0;
      // Overlong forms, surrogates and values past U+10FFFF are not text.
      bool valid = code_ >= minimum_ && code_ <= 0x10FFFF && !is_surrogate(code_);
      out[0] = valid ? code_ : REPLACEMENT_CHARACTER;
      return 1;
    }
    // The sequence broke off: report it, then read this byte afresh.
    needed_ = 0;
    out[count++] = REPLACEMENT_CHARACTER;
  }
  if (byte < 0x80) {
    out[count++] = byte;
  } else if ((byte & 0xE0) == 0xC0) {
    code_ = byte & 0x1F;
    needed_ = 1;
    // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    minimum_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    code_ = byte & 0x0F;
    needed_ = 2;
    minimum_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    code_ = byte & 0x07;
    needed_ = 3;
    minimum_ = 0x10000;
  } else {
    // A continuation byte with no sequence open, or F8 to FF, which start none.
    out[count++] = REPLACEMENT_CHARACTER;
  }
  return count;
}

// Call after the last byte, or a sequence cut off by the end of the text goes unreported. It also
// leaves the decoder ready for new text.
bool Utf8Decoder::finish(char32_t* out) {
  if (needed_ == 0) return false;
  needed_ = 0;
  *out = REPLACEMENT_CHARACTER;
  return true;
}

size_t encode_utf16(char32_t c, char16_t out[2]) {
  if (c >= 0x10000) {
    // U+1F600 becomes 0xF600 here; its top ten bits give D83D and its low ten DE00.
    c -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (c >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    return 2;
  }
  out[0] = static_cast<char16_t>(c);
  return 1;
}

// Returns the full length in units without the terminator, even when the output was cut, so a
// result of capacity or more means it did not fit. A null out with capacity 0 only measures.
size_t utf8_to_utf16(const char* text, char16_t* out, size_t capacity) {
  size_t length = 0;
  auto put = [&](char32_t c) {
    char16_t units[2];
    size_t n = encode_utf16(c, units);
    for (size_t i = 0; i < n; ++i, ++length) {
      // Length counts on past the end while storing stops one place early, for the terminator.
      // With capacity 4, "abcdef" stores "abc", puts the terminator at index 3 and returns 6.
      if (length + 1 < capacity) out[length] = units[i];
    }
  };
  Utf8Decoder decoder;
  char32_t decoded[2];
  for (const char* p = text; *p != '\0'; ++p) {
    int n = decoder.feed(static_cast<uint8_t>(*p), decoded);
    for (int i = 0; i < n; ++i) put(decoded[i]);
  }
  if (decoder.finish(decoded)) put(decoded[0]);
  if (capacity > 0) out[length < capacity ? length : capacity - 1] = u'\0';
  return length;
}

size_t utf16_to_utf8(const char16_t* text, char* out, size_t capacity) {
  size_t length = 0;
  auto put = [&](char byte) {
    if (length + 1 < capacity) out[length] = byte;
    ++length;
  };
  for (const char16_t* p = text; *p != u'\0'; ++p) {
    char32_t c = *p;
    // Reading p[1] stays inside the text: *p is not the terminator, so p[1] is at worst the
    // terminator, which fails the range test.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step skips the low half just
      // used.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (is_surrogate(c)) {
      c = REPLACEMENT_CHARACTER;
    }
    if (c < 0x80) {
      put(static_cast<char>(c));
    } else if (c < 0x800) {
      put(static_cast<char>(0xC0 | (c >> 6)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+20AC splits into 2, 02 and 2C, giving E2 82 AC.
      put(static_cast<char>(0xE0 | (c >> 12)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      put(static_cast<char>(0xF0 | (c >> 18)));
      put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  if (capacity > 0) out[length < capacity ? length : capacity - 1] = '\0';
  return length;
}

}  // namespace uefi
