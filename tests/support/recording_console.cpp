/*
 * Turns each console call into an event in one ordered list, stamping it with the attribute in
 * force, and answers questions by filtering that list. Wide text is stored both as given and as
 * UTF-8, so narrow and wide output can be joined into one string. The two converters work by code
 * point and carry malformed input through instead of reporting it.
 */
#include "support/recording_console.h"

namespace tests {

std::string utf16_to_utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // A high surrogate is joined only with a low one right after it: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. An unpaired surrogate falls through and is encoded as three bytes.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // U+2588 takes this branch and becomes E2 96 88.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::u16string utf8_to_utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = static_cast<unsigned char>(text[i++]);
    // The lead byte tells how many continuation bytes follow. A stray continuation byte gets 0 and
    // passes through as a unit of its own.
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for one extra byte, 0x0F for two,
    // 0x07 for three.
    if (extra != 0) cp &= (0x3Fu >> extra);
    // A sequence cut off by the end of the text stops here and yields the bits gathered so far.
    for (; extra > 0 && i < text.size(); --extra) cp = (cp << 6) | (text[i++] & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void RecordingConsole::write_text(const char* utf8, size_t length) {
  ConsoleEvent e{ConsoleEvent::Kind::kText, std::string(utf8, length), {}, attribute_, 0, 0};
  events_.push_back(std::move(e));
}

void RecordingConsole::write_wide(const char16_t* text, size_t length) {
  std::u16string wide(text, length);
  ConsoleEvent e{ConsoleEvent::Kind::kWide, utf16_to_utf8(wide), wide, attribute_, 0, 0};
  events_.push_back(std::move(e));
}

void RecordingConsole::set_attribute(uint8_t attribute) {
  // Later text events copy this member, which is what lets output_in sort text by attribute.
  attribute_ = attribute;
  events_.push_back({ConsoleEvent::Kind::kAttribute, {}, {}, attribute, 0, 0});
}

void RecordingConsole::set_cursor(uint32_t column, uint32_t row) {
  events_.push_back({ConsoleEvent::Kind::kCursor, {}, {}, attribute_, column, row});
}

void RecordingConsole::clear_screen() {
  events_.push_back({ConsoleEvent::Kind::kClear, {}, {}, attribute_, 0, 0});
}

std::string RecordingConsole::output() const {
  std::string out;
  for (const ConsoleEvent& e : events_) {
    if (e.kind == ConsoleEvent::Kind::kText || e.kind == ConsoleEvent::Kind::kWide) out += e.text;
  }
  return out;
}

std::string RecordingConsole::output_in(uint8_t attribute) const {
  std::string out;
  for (const ConsoleEvent& e : events_) {
    if ((e.kind == ConsoleEvent::Kind::kText || e.kind == ConsoleEvent::Kind::kWide) &&
        e.attribute == attribute) {
      out += e.text;
    }
  }
  return out;
}

std::u16string RecordingConsole::wide_output() const {
  std::u16string out;
  for (const ConsoleEvent& e : events_) {
    if (e.kind == ConsoleEvent::Kind::kWide) out += e.wide;
  }
  return out;
}

// Setting the attribute already in force counts as a change too, since the event is recorded
// without comparing values.
bool RecordingConsole::has_attribute_change() const {
  for (const ConsoleEvent& e : events_) {
    if (e.kind == ConsoleEvent::Kind::kAttribute) return true;
  }
  return false;
}

}  // namespace tests
