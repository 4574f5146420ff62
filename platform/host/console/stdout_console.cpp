#include "platform/host/console/stdout_console.h"

#include <unistd.h>

#include "platform/host/console/ansi_sequences.h"

namespace host {
namespace {

bool decide(AnsiMode mode, FILE* stream) {
  switch (mode) {
    case AnsiMode::always:
      return true;
    case AnsiMode::never:
      return false;
    case AnsiMode::automatic:
      break;
  }
  int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}

}  // namespace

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

void StdoutConsole::write_text(const char* utf8, size_t length) {
  scratch_.clear();
  decoder_.flush(scratch_);
  scratch_.append(utf8, length);
  emit(scratch_);
}

void StdoutConsole::write_wide(const char16_t* text, size_t length) {
  scratch_.clear();
  decoder_.append(text, length, scratch_);
  emit(scratch_);
}

void StdoutConsole::set_attribute(uint8_t attribute) {
  if (!colour_) return;
  coloured_ = attribute != 0x07;
  emit(ansi_attribute(attribute));
}

void StdoutConsole::set_cursor(uint32_t column, uint32_t row) {
  if (screen_) emit(ansi_cursor(column, row));
}

void StdoutConsole::clear_screen() {
  if (screen_) emit(ansi_clear_screen());
}

void StdoutConsole::finish() {
  scratch_.clear();
  decoder_.flush(scratch_);
  if (coloured_) {
    scratch_ += ansi_reset();
    coloured_ = false;
  }
  emit(scratch_);
}

}  // namespace host
