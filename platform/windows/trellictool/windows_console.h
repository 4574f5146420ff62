#pragma once
// The console as the Windows tool uses it: formatted text on standard
// output, colours as console text attributes on the standard output handle
// taken once at start-up.
#include <windows.h>

#include "ec/console.h"

namespace platform::windows {

class WindowsConsole final : public ec::Console {
 public:
  void write_text(const char* utf8, size_t length) override;
  void write_wide(const char16_t* text, size_t length) override;
  void set_attribute(uint8_t attribute) override;
  void set_cursor(uint32_t column, uint32_t row) override;
  void clear_screen() override {}

 private:
  friend WindowsConsole& windows_console();
  explicit WindowsConsole(HANDLE handle) : handle_(handle) {}
  HANDLE handle_;
};

// The one console of the process.
WindowsConsole& windows_console();

}  // namespace platform::windows
