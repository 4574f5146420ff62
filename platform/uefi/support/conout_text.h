#pragma once
// How console text becomes the null-terminated UTF-16 pieces that
// OutputString takes: wide text as given (a NUL unit, which would end the
// piece early, is dropped); narrow text decoded from UTF-8 with a line feed
// sent as CR LF. Pieces hold at most PIECE_UNITS - 1 units and never split
// a surrogate pair. Firmware-free, so the host tests run it.
#include <stddef.h>

#include "ec/utf.h"

namespace platform::uefi {

class WidePieces {
 public:
  static constexpr size_t PIECE_UNITS = 128;
  using Output = void (*)(void* context, char16_t* text);

  WidePieces(Output output, void* context) : output_(output), context_(context) {}
  void put(char16_t unit);
  // Hands on what is collected (nothing when empty).
  void flush();

 private:
  Output output_;
  void* context_;
  char16_t buffer_[PIECE_UNITS];
  size_t used_ = 0;
};

// decoder keeps a character that a write splits until the next write.
void put_narrow_text(ec::Utf8Decoder& decoder, const char* utf8, size_t length, WidePieces& out);
void put_wide_text(const char16_t* text, size_t length, WidePieces& out);

}  // namespace platform::uefi
