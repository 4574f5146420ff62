#pragma once
// The console the programs print on. Narrow text is UTF-8 (the Windows
// tool's printf, qvx's StdLib printf); wide text is UTF-16 exactly as the
// UEFI Simple Text Output protocol receives it. Formatting lives in
// format.h so that host output is what the UEFI console is given.
#include <stddef.h>
#include <stdint.h>

namespace ec {

// Console text attributes of the Windows tool (and the UEFI colour values).
inline constexpr uint8_t ATTR_LIGHT_GREEN = 0x0A;
inline constexpr uint8_t ATTR_LIGHT_RED = 0x0C;
inline constexpr uint8_t ATTR_BRIGHT_WHITE = 0x0F;

class Console {
 public:
  virtual void write_text(const char* utf8, size_t length) = 0;
  virtual void write_wide(const char16_t* text, size_t length) = 0;
  virtual void set_attribute(uint8_t attribute) = 0;
  virtual void set_cursor(uint32_t column, uint32_t row) = 0;
  virtual void clear_screen() = 0;

 protected:
  ~Console() = default;
};

}  // namespace ec
