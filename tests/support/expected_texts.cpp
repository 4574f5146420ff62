#include "support/expected_texts.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace tests::texts {
namespace {

using Table = std::map<std::string, std::optional<std::string>, std::less<>>;

void flatten(const std::string& prefix, const nlohmann::json& node, Table& out) {
  for (const auto& [name, value] : node.items()) {
    if (name.starts_with('_')) continue;  // notes for the reader
    const std::string key = prefix + name;
    if (value.is_object()) {
      flatten(key + ".", value, out);
    } else if (value.is_null()) {
      out.emplace(key, std::nullopt);
    } else {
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

// UTF-8 to UTF-16 for the characters the consoles show (the basic plane:
// qvx's progress mark is U+2588); anything else fails the test that asked.
std::u16string widen(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > text.size()) {
      throw std::runtime_error("an expected text that is not UTF-8 of the basic plane: " + text);
    }
    char16_t unit = length == 1 ? c : length == 2 ? (c & 0x1F) : (c & 0x0F);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80)
        throw std::runtime_error("an expected text that is not UTF-8: " + text);
      unit = static_cast<char16_t>((unit << 6) | (next & 0x3F));
    }
    out.push_back(unit);
    i += length;
  }
  return out;
}

// The UEFI console's %a (a narrow string) and %r (a status, put in as its
// name) are the C library's %s.
std::string c_format(std::string format) {
  for (size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 2)) {
    if (at + 1 < format.size() && (format[at + 1] == 'a' || format[at + 1] == 'r')) {
      format[at + 1] = 's';
    }
  }
  return format;
}

std::string vformat(const char* key, va_list args) {
  const std::string format = c_format(raw(key));
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format.c_str(), args);
  if (size < 0) throw std::runtime_error(std::string(key) + ": cannot format");
  std::vector<char> out(static_cast<size_t>(size) + 1);
  std::vsnprintf(out.data(), out.size(), format.c_str(), again);
  va_end(again);
  return std::string(out.data(), static_cast<size_t>(size));
}

}  // namespace

const Table& all() {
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

std::u16string wide(std::string_view key) {
  return widen(raw(key));
}

std::string printed(const char* key, ...) {
  va_list args;
  va_start(args, key);
  std::string out = vformat(key, args);
  va_end(args);
  return out;
}

std::u16string printed_wide(const char* key, ...) {
  va_list args;
  va_start(args, key);
  std::string out = vformat(key, args);
  va_end(args);
  return widen(out);
}

}  // namespace tests::texts
