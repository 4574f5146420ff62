/*
 * Turns the settings text into a SimSettings, one line at a time, without allocating or changing
 * the text. Each line is cut at its comment, trimmed and split at the first '=', and the key then
 * picks the helper that checks the value and stores it. The pieces passed between these steps are
 * views into the caller's buffer, so names are copied out before they are kept. A helper that
 * returns false ends the whole parse, and settings from earlier lines stay applied.
 */
#include "platform/uefi/trellictool_uefi/sim_settings.h"

#include "ec/format.h"

namespace platform::uefi {
namespace {

// A piece of the caller's text, not terminated: use it with its length, and only while that text
// lives.
struct Text {
  const char* begin;
  size_t length;

  bool is(const char* word) const {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
      if (i >= length || begin[i] != word[i]) return false;
    }
    // Both must end together: "fil" and "fills" each fail to match "fill".
    return i == length;
  }
};

bool is_space(char c) {
  // The carriage return counts as space, so files with CR LF line ends parse the same.
  return c == ' ' || c == '\t' || c == '\r';
}

Text trim(const char* begin, size_t length) {
  while (length > 0 && is_space(*begin)) ++begin, --length;
  while (length > 0 && is_space(begin[length - 1])) --length;
  return Text{begin, length};
}

// A hexadecimal number of at most `max` (an optional "0x" is accepted).
bool parse_hex(Text text, uint64_t max, uint64_t& value) {
  // A bare "0x" is not stripped, and then fails on the 'x'.
  if (text.length > 2 && text.begin[0] == '0' && (text.begin[1] == 'x' || text.begin[1] == 'X')) {
    text.begin += 2;
    text.length -= 2;
  }
  if (text.length == 0 || text.length > 16) return false;
  value = 0;
  for (size_t i = 0; i < text.length; ++i) {
    const char c = text.begin[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    // Tested before multiplying, so value cannot overflow. With max 0xFF, "100" reaches 0x10,
    // which is above 0xF, and is refused at the third digit.
    if (value > (max >> 4)) return false;
    value = value * 16 + digit;
  }
  // Still needed for a max whose last digit is not F: with 0x12, "1F" passes the test in the loop
  // but not this one.
  return value <= max;
}

bool copy_name(Text text, char* out) {
  // At most 63 characters, which leaves room for the terminator. An empty or longer name is
  // refused and leaves out untouched.
  if (text.length == 0 || text.length >= SIM_NAME_CAPACITY) return false;
  for (size_t i = 0; i < text.length; ++i) out[i] = text.begin[i];
  out[text.length] = '\0';
  return true;
}

// Faults add up over several lines, except that no-ack and wrong-ack share one field, where the
// later line wins.
bool apply_fault(Text value, sim::Faults& faults) {
  if (value.is("silent")) {
    faults.ec_silent = true;
  } else if (value.is("no-ack")) {
    faults.ack = sim::AckFault::kMissing;
  } else if (value.is("wrong-ack")) {
    faults.ack = sim::AckFault::kWrong;
  } else if (value.is("stuck-busy")) {
    faults.stuck_busy = true;
  } else if (value.is("stale-byte")) {
    faults.stale_byte = true;
  } else {
    return false;
  }
  return true;
}

// Takes "ADDR:MASK" in hexadecimal, such as "1F000:81" for bits 7 and 0 of the byte at 0x1F000.
// Both halves are checked before the entry is added, so a refused line leaves the list as it was.
bool apply_stuck(Text value, sim::Faults& faults) {
  size_t colon = 0;
  while (colon < value.length && value.begin[colon] != ':') ++colon;
  // The count test keeps the write below inside the stuck array.
  if (colon == value.length || faults.stuck_count >= sim::kMaxStuckBits) return false;
  uint64_t address = 0;
  uint64_t mask = 0;
  if (!parse_hex(trim(value.begin, colon), 0xFFFFFF, address) ||
      !parse_hex(trim(value.begin + colon + 1, value.length - colon - 1), 0xFF, mask) ||
      mask == 0) {
    return false;
  }
  faults.stuck[faults.stuck_count++] =
      sim::StuckBits{static_cast<uint32_t>(address), static_cast<uint8_t>(mask), true};
  return true;
}

// One "key=value" line; false when it is not understood.
bool apply_line(Text key, Text value, SimSettings& settings) {
  if (key.is("preset")) {
    // The value is not terminated, so it is copied before the lookup by name.
    char name[SIM_NAME_CAPACITY];
    if (!copy_name(value, name)) return false;
    settings.chip = sim::find_chip_preset(name);
    return settings.chip != nullptr;
  }
  if (key.is("fill")) {
    uint64_t fill = 0;
    if (!parse_hex(value, 0xFF, fill)) return false;
    settings.fill = static_cast<uint8_t>(fill);
    return true;
  }
  if (key.is("initial")) return copy_name(value, settings.initial);
  if (key.is("flash-out")) return copy_name(value, settings.flash_out);
  if (key.is("fault")) return apply_fault(value, settings.faults);
  if (key.is("stuck")) return apply_stuck(value, settings.faults);
  return false;
}

}  // namespace

bool parse_sim_settings(const char* text, size_t length, SimSettings& settings, char* error,
                        size_t error_capacity) {
  size_t line_number = 0;
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && text[end] != '\n') ++end;
    ++line_number;
    Text line = trim(text + start, end - start);
    // Steps over the line feed. A last line without one leaves start past length, which also ends
    // the loop.
    start = end + 1;

    size_t hash = 0;
    while (hash < line.length && line.begin[hash] != '#') ++hash;
    // The comment goes before the split at '=', so a value cannot contain '#'. The second trim
    // drops the spaces that stood before the '#'.
    line = trim(line.begin, hash);
    if (line.length == 0) continue;

    size_t equals = 0;
    while (equals < line.length && line.begin[equals] != '=') ++equals;
    // Only the first '=' splits, so a value may itself contain one.
    const Text key = trim(line.begin, equals);
    const Text value = equals < line.length
                           ? trim(line.begin + equals + 1, line.length - equals - 1)
                           : Text{line.begin + line.length, 0};
    // A line without '=' is refused before its key is looked at.
    if (equals == line.length || !apply_line(key, value, settings)) {
      // The precision bounds the output, as line has no terminator. Blank and comment lines count
      // in line_number, so it matches an editor's.
      ec::snformat(error, error_capacity, "%s line %zu is not understood: %.*s", SIM_SETTINGS_FILE,
                   line_number, static_cast<int>(line.length), line.begin);
      return false;
    }
  }
  return true;
}

}  // namespace platform::uefi
