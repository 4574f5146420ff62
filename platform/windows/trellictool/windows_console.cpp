#include "platform/windows/trellictool/windows_console.h"

#include <stdio.h>

namespace platform::windows {

// Taken before main runs, as the tool always did.
static const HANDLE console_handle = GetStdHandle(STD_OUTPUT_HANDLE);

WindowsConsole& windows_console() {
  static WindowsConsole console(console_handle);
  return console;
}

void WindowsConsole::write_text(const char* utf8, size_t length) {
  fwrite(utf8, 1, length, stdout);
}

void WindowsConsole::write_wide(const char16_t* text, size_t length) {
  // The tool prints no wide text; ASCII is passed through, the rest as '?'.
  for (size_t i = 0; i < length; ++i)
    fputc(text[i] < 0x80 ? static_cast<char>(text[i]) : '?', stdout);
}

void WindowsConsole::set_attribute(uint8_t attribute) {
  fflush(stdout);  // text printed so far keeps its colour
  SetConsoleTextAttribute(handle_, attribute);
}

void WindowsConsole::set_cursor(uint32_t column, uint32_t row) {
  fflush(stdout);
  SetConsoleCursorPosition(handle_, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
}

}  // namespace platform::windows
