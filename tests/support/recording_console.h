#pragma once
// A console that remembers everything printed on it, for tests: text with
// the attribute in force when it was written, cursor moves and clears.
#include <cstdint>
#include <string>
#include <vector>

#include "ec/console.h"

namespace tests {

std::string utf16_to_utf8(const std::u16string& text);
std::u16string utf8_to_utf16(const std::string& text);

struct ConsoleEvent {
  enum class Kind { kText, kWide, kAttribute, kCursor, kClear };
  Kind kind;
  std::string text;       // kText as given; kWide converted to UTF-8
  std::u16string wide;    // kWide exactly as given
  uint8_t attribute = 0;  // kAttribute: the new one; kText/kWide: the one in force
  uint32_t column = 0;
  uint32_t row = 0;
};

class RecordingConsole final : public ec::Console {
 public:
  void write_text(const char* utf8, size_t length) override;
  void write_wide(const char16_t* text, size_t length) override;
  void set_attribute(uint8_t attribute) override;
  void set_cursor(uint32_t column, uint32_t row) override;
  void clear_screen() override;

  const std::vector<ConsoleEvent>& events() const { return events_; }
  // Every text written, narrow and wide, in order, as UTF-8.
  std::string output() const;
  // Only the text written while `attribute` was in force.
  std::string output_in(uint8_t attribute) const;
  // Every wide text exactly as the UEFI console would receive it.
  std::u16string wide_output() const;
  uint8_t attribute() const { return attribute_; }
  bool has_attribute_change() const;
  void clear_events() { events_.clear(); }

 private:
  std::vector<ConsoleEvent> events_;
  uint8_t attribute_ = 0x07;
};

}  // namespace tests
