// ConOut console (see conout_console.h).
#include "platform/uefi/support/conout_console.h"
// efi.h last (see firmware_tables.h).
#include "platform/uefi/support/firmware_tables.h"

namespace uefi {
namespace {

constinit ConOutConsole g_console;

SIMPLE_TEXT_OUTPUT_INTERFACE* conout() {
  return firmware::system_table()->ConOut;
}

// OutputString takes null-terminated text; longer text goes in pieces.
class WideChunk {
 public:
  void put(char16_t unit) {
    // Never split a surrogate pair between two OutputString calls.
    if (used_ >= CAPACITY - 1 || (used_ >= CAPACITY - 2 && unit >= 0xD800 && unit <= 0xDBFF)) {
      flush();
    }
    buffer_[used_++] = unit;
  }
  void flush() {
    if (used_ == 0) return;
    buffer_[used_] = 0;
    conout()->OutputString(conout(), reinterpret_cast<CHAR16*>(buffer_));
    used_ = 0;
  }

 private:
  static constexpr size_t CAPACITY = 128;
  char16_t buffer_[CAPACITY];
  size_t used_ = 0;
};

}  // namespace

ec::Console& console() {
  return g_console;
}

void ConOutConsole::write_text(const char* utf8, size_t length) {
  WideChunk chunk;
  char32_t decoded[2];
  char16_t units[2];
  for (size_t i = 0; i < length; ++i) {
    int count = decoder_.feed(static_cast<uint8_t>(utf8[i]), decoded);
    for (int k = 0; k < count; ++k) {
      if (decoded[k] == U'\n') chunk.put(u'\r');
      size_t n = encode_utf16(decoded[k], units);
      for (size_t u = 0; u < n; ++u) chunk.put(units[u]);
    }
  }
  chunk.flush();
}

void ConOutConsole::write_wide(const char16_t* text, size_t length) {
  WideChunk chunk;
  for (size_t i = 0; i < length; ++i) {
    // A null unit would end OutputString's text early; drop it.
    if (text[i] != u'\0') chunk.put(text[i]);
  }
  chunk.flush();
}

void ConOutConsole::set_attribute(uint8_t attribute) {
  conout()->SetAttribute(conout(), attribute);
}

void ConOutConsole::set_cursor(uint32_t column, uint32_t row) {
  conout()->SetCursorPosition(conout(), column, row);
}

void ConOutConsole::clear_screen() {
  conout()->ClearScreen(conout());
}

}  // namespace uefi
