#pragma once
// The host programs' ec::Console: UTF-8 text on a stdio stream (stdout by
// default), wide text converted from UTF-16, console operations as ANSI
// sequences.
//
// Colour follows `colour`: by default only when the stream is a terminal, so
// piped output stays plain text. Cursor positioning and clear screen are
// part of what the UEFI programs draw, so they are rendered by default
// whether or not the stream is a terminal; `screen` can restrict them.
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "ec/console.h"
#include "platform/host/console/utf8_from_utf16.h"

namespace host {

enum class AnsiMode { automatic, always, never };

struct ConsoleOptions {
  AnsiMode colour = AnsiMode::automatic;  // automatic: only on a terminal
  AnsiMode screen = AnsiMode::always;     // cursor position and clear screen
};

class StdoutConsole final : public ec::Console {
 public:
  explicit StdoutConsole(ConsoleOptions options = {}, FILE* stream = stdout);
  ~StdoutConsole();

  void write_text(const char* utf8, size_t length) override;
  void write_wide(const char16_t* text, size_t length) override;
  void set_attribute(uint8_t attribute) override;
  void set_cursor(uint32_t column, uint32_t row) override;
  void clear_screen() override;

  // Puts the terminal's colours back if they were changed; also done by the
  // destructor.
  void finish();

 private:
  void emit(const std::string& bytes);

  FILE* stream_;
  bool colour_;
  bool screen_;
  bool coloured_ = false;
  Utf16Decoder decoder_;
  std::string scratch_;
};

}  // namespace host
