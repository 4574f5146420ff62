#pragma once
// The host programs' ec::Console: UTF-8 text on a stdio stream (stdout by
// default), wide text converted from UTF-16, console operations as ANSI
// sequences.
//
// On a terminal the console draws what the programs draw: colours, cursor
// positions, clear screen, progress lines that overwrite themselves with
// '\r'. When the stream is not a terminal, or NO_COLOR is set, it writes
// plain text fit for a log: no escape sequences at all, and every progress
// line becomes a line of its own ('\r' ends a line; a cursor move starts a
// new line unless one has just begun). The text and its order stay the
// program's own. `colour` and `screen` can force either way.
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "ec/console.h"
#include "ec/utf.h"

namespace platform::host {

enum class AnsiMode { automatic, always, never };

// Whether `stream` gets terminal output: it is a terminal and NO_COLOR is
// unset or empty.
bool terminal_output(FILE* stream);

struct ConsoleOptions {
  AnsiMode colour = AnsiMode::automatic;  // automatic: terminal_output()
  // Cursor position, clear screen and '\r' progress; off: plain lines.
  AnsiMode screen = AnsiMode::automatic;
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
  // Plain mode: '\r' as line ends, at most one line end per '\r\n'.
  void emit_plain(const std::string& bytes);
  void start_line();
  void release_carriage();
  // Appends the UTF-8 of what the decoder has waiting at the end of the text.
  void finish_wide();
  // Follows the lines written, whatever is drawn, for the stop line.
  void track(const std::string& utf8);
  void end_line();

  FILE* stream_;
  bool colour_;
  bool screen_;
  bool coloured_ = false;
  bool at_line_start_ = true;   // plain mode: nothing written on this line yet
  bool carriage_held_ = false;  // plain mode: a '\r' waits to see whether '\n' follows
  // Wide text to UTF-8; a surrogate pair may be split across two writes.
  ec::Utf16Decoder decoder_;
  std::string scratch_;
  std::string line_;       // the line being written
  bool line_red_ = false;  // some of it was written in red
  bool attribute_red_ = false;
};

}  // namespace platform::host
