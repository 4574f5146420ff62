#include "platform/host/console/stdout_console.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/host/console/ansi_sequences.h"
#include "platform/host/console/stop_line.h"

namespace platform::host {
namespace {

// A line longer than this is kept cut for the stop line.
constexpr size_t kLongestLine = 1024;

bool decide(AnsiMode mode, FILE* stream) {
  switch (mode) {
    case AnsiMode::always:
      return true;
    case AnsiMode::never:
      return false;
    case AnsiMode::automatic:
      break;
  }
  return terminal_output(stream);
}

}  // namespace

bool terminal_output(FILE* stream) {
  const char* no_colour = getenv("NO_COLOR");
  if (no_colour != nullptr && no_colour[0] != '\0') return false;
  const int fd = fileno(stream);
  // fileno gives -1 for a stream without a descriptor, which counts as no terminal.
  return fd >= 0 && isatty(fd) == 1;
}

StdoutConsole::StdoutConsole(ConsoleOptions options, FILE* stream)
    : stream_(stream),
      colour_(decide(options.colour, stream)),
      screen_(decide(options.screen, stream)) {}

StdoutConsole::~StdoutConsole() {
  finish();
}

void StdoutConsole::emit(const std::string& bytes) {
  if (bytes.empty()) return;
  std::fwrite(bytes.data(), 1, bytes.size(), stream_);
  // Progress lines end in '\r', not '\n': flush so they show as they come.
  std::fflush(stream_);
}

// Whether a '\r' ends a line by itself depends on the next byte, which may come in a later call,
// so it is held in carriage_held_ until then. "10%\r20%\r\n" comes out as "10%\n20%\n".
void StdoutConsole::emit_plain(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (carriage_held_) {
      carriage_held_ = false;
      out.push_back('\n');
      at_line_start_ = true;
      if (c == '\n') continue;  // "\r\n" is one line end
    }
    if (c == '\r') {
      // A '\r' that starts a line ("\n\r", "\r" first) has nothing to end.
      if (!at_line_start_) carriage_held_ = true;
      continue;
    }
    out.push_back(c);
    at_line_start_ = c == '\n';
  }
  emit(out);
}

void StdoutConsole::release_carriage() {
  if (!carriage_held_) return;
  carriage_held_ = false;
  at_line_start_ = true;
  emit("\n");
}

void StdoutConsole::start_line() {
  // This may itself end the line and set at_line_start_, so a held '\r' followed by a cursor move
  // gives one line end, not two.
  release_carriage();
  if (at_line_start_) return;
  at_line_start_ = true;
  emit("\n");
}

void StdoutConsole::finish_wide() {
  char32_t c;
  char bytes[4];
  if (decoder_.finish(&c)) scratch_.append(bytes, ec::encode_utf8(c, bytes));
}

void StdoutConsole::track(const std::string& utf8) {
  for (char c : utf8) {
    if (c == '\n' || c == '\r') {
      end_line();
    } else if (line_.size() < kLongestLine) {
      line_.push_back(c);
      if (c != ' ') line_red_ = line_red_ || attribute_red_;
    }
  }
}

void StdoutConsole::end_line() {
  if (!line_.empty()) note_console_line(line_, line_red_);
  line_.clear();
  line_red_ = false;
}

void StdoutConsole::write_text(const char* utf8, size_t length) {
  scratch_.clear();
  finish_wide();
  scratch_.append(utf8, length);
  track(scratch_);
  if (screen_) {
    emit(scratch_);
  } else {
    emit_plain(scratch_);
  }
}

void StdoutConsole::write_wide(const char16_t* text, size_t length) {
  scratch_.clear();
  char32_t decoded[2];
  char bytes[4];
  for (size_t i = 0; i < length; ++i) {
    const int n = decoder_.feed(text[i], decoded);
    for (int k = 0; k < n; ++k) scratch_.append(bytes, ec::encode_utf8(decoded[k], bytes));
  }
  track(scratch_);
  if (screen_) {
    emit(scratch_);
  } else {
    emit_plain(scratch_);
  }
}

void StdoutConsole::set_attribute(uint8_t attribute) {
  const uint8_t foreground = attribute & 0x0F;
  attribute_red_ = foreground == 0x04 || foreground == 0x0C;
  if (!colour_) return;
  coloured_ = attribute != 0x07;
  emit(ansi_attribute(attribute));
}

void StdoutConsole::set_cursor(uint32_t column, uint32_t row) {
  end_line();
  if (screen_) {
    emit(ansi_cursor(column, row));
  } else {
    start_line();  // what is drawn there starts a line of its own
  }
}

void StdoutConsole::clear_screen() {
  end_line();
  if (screen_) {
    emit(ansi_clear_screen());
  } else {
    start_line();
  }
}

void StdoutConsole::finish() {
  scratch_.clear();
  finish_wide();
  track(scratch_);
  end_line();
  if (!screen_) {
    emit_plain(scratch_);
    scratch_.clear();
    release_carriage();  // a last progress line still ends as a line
  }
  if (coloured_) {
    scratch_ += ansi_reset();
    coloured_ = false;
  }
  emit(scratch_);
}

}  // namespace platform::host
