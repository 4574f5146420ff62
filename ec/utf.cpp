// UTF-8 <-> UTF-16 conversion (see utf.h).
#include "ec/utf.h"

namespace ec {
namespace {

// Converts text between UTF-8 and UTF-16 by way of single code points. A decoder takes one unit at
// a time and keeps an unfinished sequence between calls; the encoders turn each finished code
// point back into units. The two string converters join these through a bounded buffer that goes
// on counting after it is full. The decoder's finish must follow the last unit, or a cut-off
// sequence would vanish.
bool is_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}
bool is_low_surrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Counts what a conversion needs and stores what fits below capacity.
template <typename Unit>
class Output {
 public:
  Output(Unit* out, size_t capacity) : out_(out), capacity_(capacity) {}
  void put(const Unit* units, size_t count) {
    for (size_t i = 0; i < count; ++i, ++length_) {
      // Keeps one slot for the terminator: capacity 4 stores three units. Adding to length_
      // instead of subtracting from capacity_ avoids wrapping at capacity 0.
      if (length_ + 1 < capacity_) out_[length_] = units[i];
    }
  }
  size_t terminate() {
    if (capacity_ > 0) out_[length_ < capacity_ ? length_ : capacity_ - 1] = Unit(0);
    return length_;
  }

 private:
  Unit* out_;
  size_t capacity_;
  size_t length_ = 0;
};

}  // namespace

int Utf8Decoder::feed(uint8_t byte, char32_t out[2]) {
  int count = 0;
  if (needed_ != 0) {
    if ((byte & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--needed_ != 0) return 0;
      // Overlong forms, surrogates and values past U+10FFFF are not text.
      bool valid = code_ >= minimum_ && code_ <= 0x10FFFF && !is_surrogate(code_);
      // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it becomes one U+FFFD.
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
    // A continuation byte with no sequence open, or a byte from 0xF8 up.
    out[count++] = REPLACEMENT_CHARACTER;
  }
  return count;
}

bool Utf8Decoder::finish(char32_t* out) {
  if (needed_ == 0) return false;
  needed_ = 0;
  *out = REPLACEMENT_CHARACTER;
  return true;
}

int Utf16Decoder::feed(char16_t unit, char32_t out[2]) {
  int count = 0;
  if (high_ != 0) {
    const char32_t high = high_;
    // Cleared before the test, so that this unit can itself become the waiting high surrogate.
    high_ = 0;
    if (is_low_surrogate(unit)) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      out[0] = 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
      return 1;
    }
    out[count++] = REPLACEMENT_CHARACTER;
  }
  if (is_high_surrogate(unit)) {
    high_ = unit;
  } else {
    out[count++] = is_low_surrogate(unit) ? REPLACEMENT_CHARACTER : unit;
  }
  return count;
}

bool Utf16Decoder::finish(char32_t* out) {
  if (high_ == 0) return false;
  high_ = 0;
  *out = REPLACEMENT_CHARACTER;
  return true;
}

size_t encode_utf16(char32_t c, char16_t out[2]) {
  // No range check here: c must be at most 0x10FFFF, which both decoders guarantee.
  if (c >= 0x10000) {
    c -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (c >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    return 2;
  }
  out[0] = static_cast<char16_t>(c);
  return 1;
}

size_t encode_utf8(char32_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Fills from the last byte back, six bits each; what remains in c belongs to the lead byte.
  // U+20AC stores AC, then 82, and leaves 2 for E2.
  for (size_t i = n - 1; i > 0; --i, c >>= 6) out[i] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>(kLead[n] | c);
  return n;
}

size_t utf8_to_utf16(const char* text, char16_t* out, size_t capacity) {
  Output<char16_t> output(out, capacity);
  char16_t units[2];
  Utf8Decoder decoder;
  char32_t decoded[2];
  for (const char* p = text; *p != '\0'; ++p) {
    int n = decoder.feed(static_cast<uint8_t>(*p), decoded);
    // The encoder runs while the arguments are evaluated, so units is filled before put reads it.
    for (int i = 0; i < n; ++i) output.put(units, encode_utf16(decoded[i], units));
  }
  if (decoder.finish(decoded)) output.put(units, encode_utf16(decoded[0], units));
  return output.terminate();
}

size_t utf16_to_utf8(const char16_t* text, char* out, size_t capacity) {
  Output<char> output(out, capacity);
  char bytes[4];
  Utf16Decoder decoder;
  char32_t decoded[2];
  for (const char16_t* p = text; *p != u'\0'; ++p) {
    int n = decoder.feed(*p, decoded);
    for (int i = 0; i < n; ++i) output.put(bytes, encode_utf8(decoded[i], bytes));
  }
  if (decoder.finish(decoded)) output.put(bytes, encode_utf8(decoded[0], bytes));
  return output.terminate();
}

}  // namespace ec
