#include "platform/uefi/trellictool_uefi/sim_settings.h"

#include "ec/format.h"

namespace platform::uefi {
namespace {

using Text = sim::SettingText;

bool is_space(char c) {
  // The carriage return counts as space, so files with CR LF line ends parse the same.
  return c == ' ' || c == '\t' || c == '\r';
}

Text trim(const char* begin, size_t length) {
  while (length > 0 && is_space(*begin)) ++begin, --length;
  while (length > 0 && is_space(begin[length - 1])) --length;
  return Text{begin, length};
}

bool copy_name(Text text, char* out) {
  // At most 63 characters, which leaves room for the terminator. An empty or longer name is
  // refused and leaves out untouched.
  if (text.length == 0 || text.length >= SIM_NAME_CAPACITY) return false;
  for (size_t i = 0; i < text.length; ++i) out[i] = text.begin[i];
  out[text.length] = '\0';
  return true;
}

// One KEY=VALUE line through the shared table; the names it leaves to the
// program that builds the machine are kept here. False with the reason.
bool apply_line(Text key, Text value, SimSettings& settings, char* reason, size_t capacity) {
  const sim::SettingEntry* entry = nullptr;
  const sim::SettingResult result = sim::apply_setting_text(
      key, value, settings.config, settings.faults, reason, capacity, &entry);
  if (entry != nullptr && (entry->takers & sim::kTakenByImage) == 0) {
    ec::snformat(reason, capacity, "%s is not a setting of this image", entry->key);
    return false;
  }
  if (result != sim::SettingResult::kForCaller) return result == sim::SettingResult::kApplied;
  if (key.is("preset")) {
    char name[SIM_NAME_CAPACITY];
    if (!copy_name(value, name)) return false;
    settings.chip = sim::find_chip_preset(name);
    if (settings.chip == nullptr) ec::snformat(reason, capacity, "no preset named %s", name);
    return settings.chip != nullptr;
  }
  if (key.is("fill")) {
    uint32_t fill = 0;
    if (!sim::parse_setting_hex(*entry, value, 8, fill, reason, capacity)) return false;
    settings.fill = static_cast<uint8_t>(fill);
    return true;
  }
  if (key.is("image")) return copy_name(value, settings.image);
  if (key.is("flash_out")) return copy_name(value, settings.flash_out);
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
    start = end + 1;

    size_t hash = 0;
    while (hash < line.length && line.begin[hash] != '#') ++hash;
    line = trim(line.begin, hash);
    if (line.length == 0) continue;

    size_t equals = 0;
    while (equals < line.length && line.begin[equals] != '=') ++equals;
    const Text key = trim(line.begin, equals);
    const Text value = equals < line.length
                           ? trim(line.begin + equals + 1, line.length - equals - 1)
                           : Text{line.begin + line.length, 0};
    char reason[160] = {};
    if (equals == line.length || !apply_line(key, value, settings, reason, sizeof(reason))) {
      ec::snformat(error, error_capacity, "%s line %zu is not understood: %.*s%s%s%s",
                   SIM_SETTINGS_FILE, line_number, static_cast<int>(line.length), line.begin,
                   reason[0] != '\0' ? " (" : "", reason, reason[0] != '\0' ? ")" : "");
      return false;
    }
  }
  return true;
}

}  // namespace platform::uefi
