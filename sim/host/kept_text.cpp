/*
 * Turns arbitrary bytes into text that can be stored or shown, and back. character_at() decides
 * what counts as a whole UTF-8 character, and the checking, cutting, escaping and showing
 * functions step through text by its answer. escape_text() and unescape_text() form a lossless
 * pair, while shown_text() and shown_line() are for display only and cannot be reversed.
 */
#include "sim/host/kept_text.h"

#include <cstdint>

namespace sim {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 character at text[i], or 0 when the
// byte there does not begin one.
size_t character_at(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  // Leads 0xC0 and 0xC1 could only begin overlong forms and those above 0xF4 only codes past
  // 0x10FFFF, so they fall through to 0, as does a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // Keeps the loop below from reading past the end when the text stops inside a character.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, which needs one byte,
  // and ED A0 80 decodes to the surrogate 0xD800.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return length;
}

void hex_byte(std::string& out, char prefix_a, char prefix_b, uint8_t value) {
  if (prefix_a) out.push_back(prefix_a);
  if (prefix_b) out.push_back(prefix_b);
  out.push_back(kDigits[value >> 4]);
  out.push_back(kDigits[value & 0x0F]);
}

// Takes lower case only, matching kDigits, so "%4A" is refused while "%4a" is read.
int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool is_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = character_at(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string cut_text(std::string text, size_t most) {
  if (text.size() <= most) return text;
  // Walk back over at most three continuation bytes to the lead byte of the
  // character the cut falls in; cut before it when it is a whole one.
  size_t cut = most;
  // Reading text[cut] is in range because the text is longer than `most` here.
  for (size_t back = 0; back < 3 && cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  // For the bytes 61 E2 82 AC cut at 3, the walk ends at 1, where a 3-byte character begins with
  // only 2 bytes of room, so the cut stays at 1. Where no whole character straddles the limit, as
  // in malformed text, the cut returns to `most`.
  if (cut == most || character_at(text, cut) <= most - cut) cut = most;
  text.resize(cut);
  return text;
}

std::string escape_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = character_at(text, i);
    // The percent sign is escaped too, as "%25", or unescape_text() could not tell it from an
    // escape. A malformed sequence advances by one byte, so a good character right after a bad
    // byte is kept.
    if (n == 0 || text[i] == '%') {
      hex_byte(out, '%', 0, static_cast<uint8_t>(text[i]));
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

// On false, `text` holds what was decoded before the bad escape, so callers must not use it.
bool unescape_text(const std::string& stored, std::string& text) {
  text.clear();
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != '%') {
      text.push_back(stored[i]);
      continue;
    }
    if (i + 2 >= stored.size()) return false;
    const int high = digit(stored[i + 1]);
    const int low = digit(stored[i + 2]);
    if (high < 0 || low < 0) return false;
    text.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// A backslash already in the text is left as it is, so the output is ambiguous and must not be
// decoded.
std::string shown_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = character_at(text, i);
    if (n == 0) {
      hex_byte(out, '\\', 'x', static_cast<uint8_t>(text[i]));
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::string shown_line(const std::string& text) {
  std::string out;
  for (char c : shown_text(text)) {
    // Going byte by byte is enough: every byte of a multi-byte character is 0x80 or above, so none
    // is taken for a control character. A newline becomes "\x0a".
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      hex_byte(out, '\\', 'x', byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace sim
