/*
 * Turns KEY=VALUE texts into changes to Options, Config or Faults, and lists the accepted keys for
 * help texts. Each applier looks its key up in the shared setting table first, and apply_text
 * turns a refused value into an Error. Changes to a Config are made on a copy that is assigned
 * back only on success, so a throw leaves the caller's Config as it was.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sim/core/setting_table.h"

#include "sim/host/settings.h"

namespace sim {
namespace {

bool parse_flag(const std::string& text, const std::string& what) {
  if (text == "1" || text == "on" || text == "true" || text == "yes") return true;
  if (text == "0" || text == "off" || text == "false" || text == "no") return false;
  throw Error(what + " must be one of 1, on, true, yes or 0, off, false, no; not '" + text + "'");
}

// One KEY=VALUE through the shared table; throws Error with its reason.
sim::SettingResult apply_text(const std::string& key, const std::string& value, sim::Config& config,
                              sim::Faults& faults, const sim::SettingEntry** entry) {
  // Zeroed, so the Error below gets a terminated string even if no reason was written.
  char reason[256] = {};
  const sim::SettingResult result = sim::apply_setting_text(
      sim::SettingText{key.data(), key.size()}, sim::SettingText{value.data(), value.size()},
      config, faults, reason, sizeof(reason), entry);
  // Only a refusal throws here. Other results go back to the caller, and apply_setting compares
  // them with kApplied.
  if (result == sim::SettingResult::kRefused) throw Error(reason);
  return result;
}

std::vector<const sim::SettingEntry*> entries() {
  size_t count = 0;
  const sim::SettingEntry* all = sim::setting_entries(count);
  std::vector<const sim::SettingEntry*> list;
  for (size_t i = 0; i < count; ++i) list.push_back(&all[i]);
  return list;
}

bool taken_here(const sim::SettingEntry& entry) {
  return (entry.takers & sim::kTakenByHost) != 0;
}

// The entry must also have an apply function: a live entry without one is left out of
// live_setting_keys and refused by apply_live_setting.
bool live_config(const sim::SettingEntry& entry) {
  return entry.live && !entry.fault && entry.apply != nullptr && taken_here(entry);
}

}  // namespace

uint32_t parse_hex(const std::string& text, unsigned bits, const std::string& what) {
  std::string digits = text;
  // A bare "0x" is not longer than two characters, so it keeps its prefix and fails the digit
  // check on the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  // At most eight digits keeps the value within 32 bits, so stoull cannot overflow and the final
  // cast loses nothing. Leading zeros count towards the eight.
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw Error(what + " must be a hexadecimal number, not '" + text + "'");
  }
  const uint64_t value = std::stoull(digits, nullptr, 16);
  // With bits = 16 the bound is 65536: "ffff" passes and "10000" throws. At 32 bits the digit
  // limit is already enough.
  if (bits < 32 && value >= (uint64_t{1} << bits)) {
    throw Error(what + " '" + text + "' does not fit in " + std::to_string(bits) + " bits");
  }
  return static_cast<uint32_t>(value);
}

bool parse_on_off(const std::string& text, const std::string& what) {
  return parse_flag(text, what);
}

void apply_fault_setting(sim::Faults& faults, const std::string& key, const std::string& value) {
  const sim::SettingEntry* entry = sim::find_setting(sim::SettingText{key.data(), key.size()});
  if (entry == nullptr || !entry->fault) throw Error("unknown fault setting '" + key + "'");
  // apply_text needs a Config to write to; a fault entry is meant for `faults`, so this one is
  // thrown away.
  sim::Config unused;
  (void)apply_text(key, value, unused, faults, nullptr);
}

std::vector<std::string> live_setting_keys() {
  std::vector<std::string> keys;
  for (const sim::SettingEntry* entry : entries())
    if (live_config(*entry)) keys.push_back(entry->key);
  return keys;
}

void apply_live_setting(Config& config, const std::string& key, const std::string& value) {
  const sim::SettingEntry* entry = sim::find_setting(sim::SettingText{key.data(), key.size()});
  // The null test must stay first, as the other two read the entry. A fault key is refused here
  // too and reported as unknown, since faults go through apply_fault_setting.
  if (entry == nullptr || entry->fault || !live_config(*entry)) {
    std::string taken;
    // Each key brings its own leading ", " because the list continues the message after the word
    // "log".
    for (const std::string& k : live_setting_keys()) taken += ", " + k;
    const bool known = entry != nullptr && !entry->fault && taken_here(*entry);
    throw Error((known ? "'" + key + "' is fixed when the machine is made (ecsim new DIR --set " +
                             key + "=...)"
                       : "unknown setting '" + key + "'") +
                "; ecsim set takes fault.KEY (ecsim settings lists them), log" + taken);
  }
  sim::Faults unused;
  Config changed = config;
  (void)apply_text(key, value, changed, unused, nullptr);
  config = changed;
}

void apply_setting(Options& options, const std::string& key, const std::string& value) {
  // rfind with position 0 matches only at the start of the key, so this is a prefix test.
  if (key.rfind("fault.", 0) == 0) {
    apply_fault_setting(options.faults, key, value);
    return;
  }
  const sim::SettingEntry* entry = sim::find_setting(sim::SettingText{key.data(), key.size()});
  if (entry == nullptr || entry->fault) throw Error("unknown machine setting '" + key + "'");
  if (!taken_here(*entry)) {
    throw Error("'" + key + "' is a setting of the test image's ecsim.cfg only");
  }
  // These four keys live in Options itself, not in its Config. Preset, image and sio are stored as
  // given, so a bad name is refused only when SimMachine::create resolves it; log is parsed at
  // once.
  if (key == "preset") {
    options.preset = value;
  } else if (key == "image") {
    options.image = value;
  } else if (key == "log") {
    options.log = parse_flag(value, key);
  } else if (key == "sio") {
    options.sio = value;
  } else {
    Config changed = options.config;
    sim::Faults unused;
    if (apply_text(key, value, changed, unused, nullptr) != sim::SettingResult::kApplied) {
      throw Error("unknown machine setting '" + key + "'");
    }
    options.config = changed;
  }
}

std::vector<SettingLine> setting_lines() {
  std::vector<SettingLine> lines;
  // These three are listed first, with the value form from the table, and skipped in the next loop
  // so that none appears twice. They must stay in the table, because the lookup result is used
  // without a null test.
  const char* first[] = {"preset", "image", "log"};
  for (const char* key : first) {
    const sim::SettingEntry* e = sim::find_setting(sim::SettingText{key, std::strlen(key)});
    lines.push_back({e->key, e->form, e->help, false, e->live});
  }
  for (const sim::SettingEntry* e : entries()) {
    if (e->fault || !taken_here(*e) || std::strcmp(e->key, "preset") == 0 ||
        std::strcmp(e->key, "image") == 0 || std::strcmp(e->key, "log") == 0) {
      continue;
    }
    const bool live = live_config(*e);
    lines.push_back({e->key, "...", std::string(e->help) + (live ? " (also with ecsim set)" : ""),
                     false, live});
  }
  // Faults come last and are marked live whatever the entry's own flag says.
  for (const sim::SettingEntry* e : entries())
    if (e->fault && taken_here(*e)) lines.push_back({e->key, "...", e->help, true, true});
  return lines;
}

std::string settings_help() {
  std::string text;
  for (const SettingLine& line : setting_lines())
    text += line.key + "=" + line.form + "  " + line.meaning + "\n";
  return text;
}

}  // namespace sim
