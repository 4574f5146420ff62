#pragma once
// ec::Console on the firmware's Simple Text Output protocol (ConOut).
//
// Wide text goes to OutputString exactly as given. Narrow text is UTF-8,
// converted to UTF-16; a line feed in it is sent as CR LF, as a C library
// console does for printf output (the wide formats carry their own "\r").
#include <stddef.h>
#include <stdint.h>

#include "ec/console.h"
#include "ec/utf.h"

namespace platform::uefi {

class ConOutConsole final : public ec::Console {
 public:
  constexpr ConOutConsole() = default;

  void write_text(const char* utf8, size_t length) override;
  void write_wide(const char16_t* text, size_t length) override;
  void set_attribute(uint8_t attribute) override;
  void set_cursor(uint32_t column, uint32_t row) override;
  void clear_screen() override;

 private:
  ec::Utf8Decoder decoder_;
};

// The one console of the program.
ec::Console& console();

}  // namespace platform::uefi
