/*
 * Loads the expected-texts JSON into one flat table on first use and turns its printf-style slots
 * into the exact lines a test compares with. A lookup goes through all() to raw(), which throws
 * for a key that is absent or holds null. detail::format() parses the slot, checks the arguments
 * against its conversions and has snprintf render them one by one. widen() turns a finished UTF-8
 * line into UTF-16 for the wide variants. A call that does not match its slot throws
 * std::invalid_argument, a missing slot or file std::runtime_error.
 */
#include "support/expected_texts.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace tests::texts {
namespace {

using Table = std::map<std::string, std::optional<std::string>, std::less<>>;

// Recurses with the key so far as the prefix, so {"qvx": {"flash": {"mark": "x"}}} ends as the key
// "qvx.flash.mark". If two paths give the same key, emplace keeps the first.
void flatten(const std::string& prefix, const nlohmann::json& node, Table& out) {
  for (const auto& [name, value] : node.items()) {
    if (name.starts_with('_')) continue;  // notes for the reader
    const std::string key = prefix + name;
    if (value.is_object()) {
      flatten(key + ".", value, out);
    } else if (value.is_null()) {
      // Stored without a value so that raw() can tell a line the program does not print from a
      // misspelled key.
      out.emplace(key, std::nullopt);
    } else {
      // A value that is not a string, such as a number or an array, makes get throw, and the whole
      // load fails.
      out.emplace(key, value.get<std::string>());
    }
  }
}

Table load() {
  std::ifstream in(EC_EXPECTED_TEXTS);
  if (!in) throw std::runtime_error(std::string("cannot open ") + EC_EXPECTED_TEXTS);
  Table table;
  flatten("", nlohmann::json::parse(in), table);
  return table;
}

// One conversion of a slot, as the programs' formatter reads it: flags,
// width and precision ("02"), a length ("", "hh", "h", "l", "ll", "z", "j")
// and the conversion's letter.
struct Conversion {
  std::string spelling;  // as written, "%02x", for the messages
  std::string field;     // flags, width and precision
  std::string length;
  char letter = 0;
};

// A slot in pieces: literal text before each conversion, and after the last.
struct Slot {
  std::vector<std::string> literals;
  std::vector<Conversion> conversions;
};

[[noreturn]] void refuse(std::string_view key, const std::string& why) {
  throw std::invalid_argument("tests::texts::printed(\"" + std::string(key) + "\"): " + why);
}

// Splits a format so that literals ends with one entry more than conversions: "a%02xb" gives {"a",
// "b"} and one conversion with field "02" and letter 'x'. Empty literals are kept, because
// format() relies on the indexes lining up.
Slot parse(std::string_view key, const std::string& format) {
  Slot slot;
  std::string literal;
  for (size_t at = 0; at < format.size();) {
    if (format[at] != '%') {
      literal += format[at++];
      continue;
    }
    const size_t start = at++;
    // "%%" becomes a single percent sign in the literal. "%5%" does not match here and is refused
    // below, since '%' is not an accepted letter.
    if (at < format.size() && format[at] == '%') {
      literal += '%';
      ++at;
      continue;
    }
    Conversion c;
    while (at < format.size() && std::strchr("-0+ #,", format[at]) != nullptr)
      c.field += format[at++];
    while (at < format.size() && (std::isdigit(static_cast<unsigned char>(format[at])) ||
                                  format[at] == '.' || format[at] == '*')) {
      c.field += format[at++];
    }
    while (at < format.size() && std::strchr("hlLzjt", format[at]) != nullptr)
      c.length += format[at++];
    if (at == format.size()) refuse(key, "the slot ends inside a conversion: \"" + format + "\"");
    c.letter = format[at++];
    c.spelling = format.substr(start, at - start);
    // A '*' would take an argument of its own, and ',' is no flag of the standard snprintf that
    // put() calls. Both are collected above so that the message can show the whole conversion.
    if (c.field.find_first_of("*,") != std::string::npos ||
        std::strchr("diuxXocsSar", c.letter) == nullptr) {
      refuse(key, "the slot's conversion " + c.spelling + " is not one the tests can put in");
    }
    slot.literals.push_back(std::move(literal));
    literal.clear();
    slot.conversions.push_back(std::move(c));
  }
  slot.literals.push_back(std::move(literal));
  return slot;
}

bool takes_text(const Conversion& c) {
  return std::strchr("sSar", c.letter) != nullptr;
}

std::string describe(const Arg& arg) {
  if (arg.kind == Arg::Kind::text) return "the text \"" + arg.text + "\"";
  return "the integer " +
         (arg.is_signed ? std::to_string(arg.signed_value) : std::to_string(arg.unsigned_value));
}

std::string describe(const std::vector<Arg>& args) {
  std::string out;
  for (const Arg& arg : args) out += (out.empty() ? "" : ", ") + describe(arg);
  return out.empty() ? "none" : out;
}

std::string describe(const Slot& slot) {
  std::string out;
  for (const Conversion& c : slot.conversions) {
    out += (out.empty() ? "" : ", ") + c.spelling + (takes_text(c) ? " (a text)" : " (an integer)");
  }
  return out.empty() ? "none" : out;
}

// Bits of the integer a conversion reads: 32 unless a length says otherwise
// (the UEFI console's "l" is 64 bits, as C's is on the hosts the tests run
// on).
unsigned bits_of(const Conversion& c) {
  if (c.letter == 'c') return 32;
  if (c.length == "hh") return 8;
  if (c.length == "h") return 16;
  if (c.length.empty()) return 32;
  return 64;
}

// The argument within what the conversion reads: any value of its width,
// signed or unsigned (a byte shown with %02x may come as an int).
bool fits(const Arg& arg, unsigned bits) {
  if (bits == 64) return true;
  // For 8 bits this accepts -128 to 255: negative values are held to the signed limit, the others
  // to the unsigned one.
  if (arg.is_signed && arg.signed_value < 0) return arg.signed_value >= -(1ll << (bits - 1));
  return arg.unsigned_value < (1ull << bits);
}

// Relies on format() having checked kind and width. The conversion is rebuilt rather than copied:
// S, a and r become s, because the host's snprintf would not read a narrow string for them, and
// integers are passed as long long so that one call serves every length.
std::string put(const Conversion& c, const Arg& arg) {
  std::string conversion = "%" + c.field;
  char out[512];
  int size = 0;
  if (takes_text(c)) {
    conversion += 's';
    size = std::snprintf(out, sizeof out, conversion.c_str(), arg.text.c_str());
  } else if (c.letter == 'c') {
    conversion += 'c';
    size = std::snprintf(out, sizeof out, conversion.c_str(), static_cast<int>(arg.signed_value));
  } else {
    const unsigned bits = bits_of(c);
    const unsigned long long mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
    // Cuts a negative argument to the conversion's width: -1 for a 32-bit %x becomes ffffffff, not
    // sixteen f's.
    unsigned long long value = arg.unsigned_value & mask;
    conversion += "ll";
    conversion += c.letter;
    if (c.letter == 'd' || c.letter == 'i') {
      // Sign-extended from the conversion's width, as the formatter reads it.
      long long v = static_cast<long long>(value);
      // 200 given to %hhd has bit 7 set, so the bits above it are filled with ones and it prints
      // as -56.
      if (bits < 64 && (value >> (bits - 1)) != 0) v = static_cast<long long>(value | ~mask);
      size = std::snprintf(out, sizeof out, conversion.c_str(), v);
    } else {
      size = std::snprintf(out, sizeof out, conversion.c_str(), value);
    }
  }
  // snprintf returns the length it needed, so 512 or more means the text was cut. Throwing keeps a
  // shortened line from being compared.
  if (size < 0 || static_cast<size_t>(size) >= sizeof out) {
    throw std::runtime_error("cannot put " + describe(arg) + " into " + c.spelling);
  }
  return std::string(out, static_cast<size_t>(size));
}

}  // namespace

const Table& all() {
  // Built on the first call; if load() throws, the next call tries again. The table is not changed
  // afterwards, so the references raw() gives out stay valid.
  static const Table table = load();
  return table;
}

const std::string& raw(std::string_view key) {
  const auto at = all().find(key);
  if (at == all().end()) {
    throw std::runtime_error(std::string(key) + ": no such slot in " + EC_EXPECTED_TEXTS);
  }
  if (!at->second) throw std::runtime_error(std::string(key) + ": the program prints no such line");
  return *at->second;
}

// UTF-8 to UTF-16 for the characters the consoles show (the basic plane:
// qvx's progress mark is U+2588); anything else fails the test that asked.
std::u16string widen(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. Zero stands for a stray continuation byte or a four-byte
    // lead, whose character would need two UTF-16 units.
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > text.size()) {
      throw std::runtime_error("an expected text that is not UTF-8 of the basic plane: " + text);
    }
    char16_t unit = length == 1 ? c : length == 2 ? (c & 0x1F) : (c & 0x0F);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        throw std::runtime_error("an expected text that is not UTF-8: " + text);
      // For E2 96 88 the unit goes from 0x2 to 0x96 to 0x2588. Three bytes carry 16 bits, so it
      // cannot overflow.
      unit = static_cast<char16_t>((unit << 6) | (next & 0x3F));
    }
    out.push_back(unit);
    i += length;
  }
  return out;
}

std::u16string wide(std::string_view key) {
  return widen(raw(key));
}

namespace detail {

std::string format(std::string_view key, const std::vector<Arg>& args) {
  const std::string& format = raw(key);
  const Slot slot = parse(key, format);
  // Has to come before the loop, which uses the argument's index for conversions and literals
  // alike.
  if (args.size() != slot.conversions.size()) {
    refuse(key, "the slot \"" + format + "\" takes " + std::to_string(slot.conversions.size()) +
                    " argument(s): " + describe(slot) + "; given " + std::to_string(args.size()) +
                    ": " + describe(args));
  }
  std::string out = slot.literals[0];
  for (size_t i = 0; i < args.size(); ++i) {
    const Conversion& c = slot.conversions[i];
    const Arg& arg = args[i];
    const std::string where = "argument " + std::to_string(i + 1) + " of the slot \"" + format +
                              "\" (" + c.spelling + ")";
    if (takes_text(c) != (arg.kind == Arg::Kind::text)) {
      refuse(key, where + " takes " + (takes_text(c) ? "a text" : "an integer") + "; given " +
                      describe(arg));
    }
    // put() masks a value to the conversion's width, so without this check 0x100 given to %hhx
    // would quietly print as 0.
    if (!takes_text(c) && !fits(arg, bits_of(c))) {
      refuse(key, where + " reads " + std::to_string(bits_of(c)) + " bits; given " + describe(arg) +
                      ", wider");
    }
    out += put(c, arg);
    out += slot.literals[i + 1];
  }
  return out;
}

}  // namespace detail

}  // namespace tests::texts
