/*
 * Translates between protocol lines and structured values, and cuts a received byte stream into
 * those lines. parse_request picks a branch by the first field and gives the other fields to small
 * strict parsers, which report a refusal through a reason string. The append functions go the
 * other way and add text to the end of a caller's string, so several lines can be batched in one
 * buffer. LineSplitter holds received bytes and an offset to the first unread one; its user calls
 * next() until it asks for more, then append().
 */
#include "remote/remote_protocol.h"

namespace remote {
namespace {

// Gives 0 to 15, or -1 for any other character, so callers test the sign before they use the
// digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1..max_digits hex digits, the whole field.
bool parse_hex(std::string_view field, size_t max_digits, uint32_t& value) {
  // The length limit also bounds the result: with the 4 and 2 that callers here pass, v stays
  // within 0xFFFF or 0xFF and their narrowing casts lose nothing.
  if (field.empty() || field.size() > max_digits) return false;
  uint32_t v = 0;
  for (char c : field) {
    int d = hex_digit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  // Written only once the whole field has passed, so a refused field leaves the caller's value as
  // it was.
  value = v;
  return true;
}

// 1..10 decimal digits that fit in 32 bits.
bool parse_decimal_u32(std::string_view field, uint32_t& value) {
  if (field.empty() || field.size() > 10) return false;
  // Ten digits reach at most 9999999999, which overflows 32 bits but not 64, so the range test
  // after the loop is exact: 4294967295 passes and 4294967296 does not.
  uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Splits "A B C" at single spaces; more than `capacity` fields give
// capacity + 1.
size_t split_fields(std::string_view line, std::string_view* fields, size_t capacity) {
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    size_t space = line.find(' ', start);
    std::string_view field = line.substr(
        start, space == std::string_view::npos ? std::string_view::npos : space - start);
    // Tested before the store, so the array is never overrun: with capacity 3, "A B C D" fills
    // three entries and gives 4, a count that every verb in parse_request refuses.
    if (count == capacity) return capacity + 1;
    fields[count++] = field;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return count;
}

// Sets `reason` and gives false: one line a refusal.
bool refuse(std::string& reason, const char* why) {
  reason = why;
  return false;
}

// The port field of R and W.
bool parse_port(std::string_view field, uint16_t& port, std::string& reason) {
  uint32_t v = 0;
  if (!parse_hex(field, 4, v)) return refuse(reason, "port must be 1 to 4 hex digits");
  port = static_cast<uint16_t>(v);
  return true;
}

void append_hex(std::string& out, uint32_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  // Begins at the highest digit wanted: for 4 digits the shifts are 12, 8, 4 and 0, so 0x2f comes
  // out as "002f". Bits above the requested digits are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kDigits[(value >> shift) & 0xF]);
}

// An I line's key: 1 to 16 lower-case letters or '-'.
bool info_key(std::string_view key) {
  if (key.empty() || key.size() > 16) return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  }
  return true;
}

// The text of an I line: printable ASCII but the space, %XX for any byte.
bool decode_info(std::string_view field, std::string& text) {
  text.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '%') {
      // Both digits must lie within the field: "%4" stops here, while "%41" passes and decodes to
      // 'A'.
      if (i + 2 >= field.size()) return false;
      const int high = hex_digit(field[i + 1]);
      const int low = hex_digit(field[i + 2]);
      if (high < 0 || low < 0) return false;
      text.push_back(static_cast<char>(high * 16 + low));
      // Skips the two digits; the loop's own step then moves past the last of them.
      i += 2;
    } else if (c > 0x20 && c < 0x7F) {
      text.push_back(c);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool parse_request(std::string_view line, Request& out, std::string& reason) {
  if (line.empty()) return refuse(reason, "empty line");
  if (line.size() > MAX_LINE) return refuse(reason, "line too long");
  // With these cases out of the way split_fields cannot yield an empty field, and the sender reads
  // about the spacing rather than about a wrong field count.
  if (line.front() == ' ' || line.back() == ' ' || line.find("  ") != std::string_view::npos) {
    return refuse(reason, "fields must be separated by exactly one space");
  }
  std::string_view fields[3];
  size_t count = split_fields(line, fields, 3);
  std::string_view verb = fields[0];
  uint16_t port = 0;
  if (verb == "R") {
    if (count != 2) return refuse(reason, "R takes exactly one field, the port");
    if (!parse_port(fields[1], port, reason)) return false;
    out = Request{RequestKind::read, port, 0, 0, {}, {}};
    return true;
  }
  if (verb == "W") {
    if (count != 3) return refuse(reason, "W takes exactly two fields, the port and the value");
    if (!parse_port(fields[1], port, reason)) return false;
    uint32_t value = 0;
    if (!parse_hex(fields[2], 2, value)) return refuse(reason, "value must be 1 or 2 hex digits");
    out = Request{RequestKind::write, port, static_cast<uint8_t>(value), 0, {}, {}};
    return true;
  }
  if (verb == "S") {
    if (count != 2) return refuse(reason, "S takes exactly one field, the pause in microseconds");
    uint32_t micros = 0;
    if (!parse_decimal_u32(fields[1], micros)) {
      return refuse(reason, "pause must be a decimal number of microseconds below 2^32");
    }
    out = Request{RequestKind::pause, 0, 0, micros, {}, {}};
    return true;
  }
  if (verb == "P") {
    if (count != 1) return refuse(reason, "P takes no field");
    out = Request{RequestKind::power_off, 0, 0, 0, {}, {}};
    return true;
  }
  if (verb == "I") {
    if (count != 2 && count != 3) return refuse(reason, "I takes a key and at most one text");
    if (!info_key(fields[1])) return refuse(reason, "I's key must be 1 to 16 letters a-z or '-'");
    out = Request{RequestKind::info, 0, 0, 0, {}, {}};
    out.key = std::string(fields[1]);
    // A space inside the text has to arrive as %20, since a bare one would have made a fourth
    // field. By now out already holds the new kind and key, so its content counts only when the
    // result is true.
    if (count == 3 && !decode_info(fields[2], out.text)) {
      return refuse(reason, "I's text must be printable ASCII with %XX for other bytes");
    }
    return true;
  }
  return refuse(reason, "unknown request (expected R, W, S, P or I)");
}

// The whole line is the field. 'E' is a hex digit too, but an answer has at most two characters
// and parse_end wants at least three, so no line satisfies both.
bool parse_answer(std::string_view line, uint8_t& value, std::string& reason) {
  uint32_t v = 0;
  if (!parse_hex(line, 2, v)) return refuse(reason, "answer must be 1 or 2 hex digits");
  value = static_cast<uint8_t>(v);
  return true;
}

void append_read(std::string& out, uint16_t port) {
  out += "R ";
  append_hex(out, port, 4);
  out.push_back('\n');
}

void append_write(std::string& out, uint16_t port, uint8_t value) {
  out += "W ";
  append_hex(out, port, 4);
  out.push_back(' ');
  append_hex(out, value, 2);
  out.push_back('\n');
}

void append_pause(std::string& out, uint32_t micros) {
  out += "S ";
  out += std::to_string(micros);
  out.push_back('\n');
}

void append_power_off(std::string& out) {
  out += "P\n";
}

void append_answer(std::string& out, uint8_t value) {
  append_hex(out, value, 2);
  out.push_back('\n');
}

// Each pass of the outer loop writes one line, and i carries the position in the text from one
// line to the next.
void append_info(std::string& out, std::string_view key, std::string_view text) {
  std::string_view line_key = key;
  size_t i = 0;
  // The body runs before the test so that an empty text still produces its one line.
  do {
    std::string line = "I ";
    line += line_key;
    std::string piece;
    const size_t room = MAX_LINE - line.size() - 1;
    for (; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      const bool plain = c > 0x20 && c < 0x7F && c != '%';
      // An escape is counted at its full three characters before it is written, so it is never
      // split over two lines; decode_info sees one line at a time and would refuse half an escape.
      if (piece.size() + (plain ? 1 : 3) > room) break;
      if (plain) {
        piece.push_back(static_cast<char>(c));
      } else {
        piece.push_back('%');
        append_hex(piece, c, 2);
      }
    }
    if (!piece.empty()) line += " " + piece;
    out += line;
    out.push_back('\n');
    line_key = kInfoMore;
  } while (i < text.size());
}

void append_end(std::string& out, std::string_view text) {
  out += "E ";
  // "E " takes two of the MAX_LINE characters, so a reason longer than 62 is cut rather than
  // making a line the peer's splitter would reject.
  out += text.substr(0, MAX_LINE - 2);
  out.push_back('\n');
}

bool parse_end(std::string_view line, std::string_view& text) {
  if (line.size() < 3 || line[0] != 'E' || line[1] != ' ') return false;
  // A view into `line`, not a copy: it lasts only as long as the storage behind `line`.
  text = line.substr(2);
  return true;
}

LineSplitter::Next LineSplitter::next(std::string_view& line) {
  const size_t newline = buffer_.find('\n', start_);
  if (newline == std::string::npos) {
    // Gives up without waiting for a '\n' that could no longer help. Exactly max_line_ pending
    // characters are still fine, because the next byte may be the '\n'.
    if (buffer_.size() - start_ > max_line_) return Next::too_long;
    // Keep only the unfinished line before more bytes come.
    buffer_.erase(0, start_);
    start_ = 0;
    return Next::more;
  }
  // start_ stays where it is, so later calls report too_long again; the splitter does not skip
  // ahead to the next line.
  if (newline - start_ > max_line_) return Next::too_long;
  line = std::string_view(buffer_).substr(start_, newline - start_);
  // Only the offset moves. The buffer is trimmed when no whole line is left, so a chunk with many
  // short lines is not shifted once for each of them.
  start_ = newline + 1;
  return Next::line;
}

std::string quote_line(std::string_view line) {
  std::string out;
  size_t n = line.size() < MAX_LINE ? line.size() : MAX_LINE;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // The backslash and the double quote are escaped as well, so the result can stand between
    // quotes and an escape cannot be mistaken for literal text. A tab becomes \x09.
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      append_hex(out, c, 2);
    }
  }
  // The cut counts input characters, so with every one escaped the output can reach 256 characters
  // before the dots.
  if (line.size() > n) out += "...";
  return out;
}

}  // namespace remote
