// Console text to OutputString pieces (see conout_text.h).
#include "platform/uefi/support/conout_text.h"

namespace platform::uefi {

void WidePieces::put(char16_t unit) {
  // The last place is kept for the terminator, so a piece ends at 127 units. A high surrogate
  // arriving with 126 units stored would be parted from its low half, so it starts the next piece
  // instead.
  if (used_ >= PIECE_UNITS - 1 || (ec::is_high_surrogate(unit) && used_ >= PIECE_UNITS - 2)) {
    flush();
  }
  buffer_[used_++] = unit;
}

void WidePieces::flush() {
  if (used_ == 0) return;
  buffer_[used_] = u'\0';
  used_ = 0;
  output_(context_, buffer_);
}

void put_narrow_text(ec::Utf8Decoder& decoder, const char* utf8, size_t length, WidePieces& out) {
  char32_t decoded[2];
  char16_t units[2];
  for (size_t i = 0; i < length; ++i) {
    int count = decoder.feed(static_cast<uint8_t>(utf8[i]), decoded);
    for (int k = 0; k < count; ++k) {
      // The CR is added without looking back: "a\n" goes out as a, CR, LF, and "\r\n" as CR, CR,
      // LF.
      if (decoded[k] == U'\n') out.put(u'\r');
      size_t n = ec::encode_utf16(decoded[k], units);
      for (size_t u = 0; u < n; ++u) out.put(units[u]);
    }
  }
}

void put_wide_text(const char16_t* text, size_t length, WidePieces& out) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != u'\0') out.put(text[i]);
  }
}

}  // namespace platform::uefi
