#pragma once
// The one set of names a simulated machine is set up by, wherever the
// settings come from (`ecsim new --set KEY=VALUE`, `ecsim set`, a `sim:`
// run, the test image's ecsim.cfg), and the parse of one KEY=VALUE.
// Freestanding: no exceptions, no allocation; a refusal is a one-line
// reason written into the caller's buffer.
#include <stddef.h>
#include <stdint.h>

#include "sim/core/machine_config.h"

namespace sim {

// A piece of text that is not necessarily NUL-terminated.
struct SettingText {
  const char* begin;
  size_t length;
  [[nodiscard]] bool is(const char* word) const;
};

// Which programs take a setting: the test image builds its machine in one
// run and keeps no machine directory, ecsim keeps a machine but writes no
// flash file of its own.
enum SettingTaker : uint8_t {
  kTakenByHost = 1,   // ecsim and sim: runs
  kTakenByImage = 2,  // the simulator-linked test image
  kTakenByBoth = kTakenByHost | kTakenByImage,
};

struct SettingEntry {
  const char* key;
  const char* form;  // form of the value: "NAME", "FILE", "on|off", "..."
  const char* help;
  bool fault;  // a field of Faults (the "fault." keys)
  bool live;   // ecsim set takes it on a saved machine
  uint8_t takers;
  // Applies the value to `config`/`faults`; null when the program that
  // builds the machine keeps the text itself (preset, image, log, ...).
  bool (*apply)(const SettingEntry& entry, SettingText value, Config& config, Faults& faults,
                char* reason, size_t reason_capacity);
};

// Every entry, in key order.
const SettingEntry* setting_entries(size_t& count);
// The entry named `key`, or null.
const SettingEntry* find_setting(SettingText key);

enum class SettingResult : uint8_t {
  kApplied,    // config/faults changed
  kForCaller,  // a known key whose value the caller keeps (entry->apply is null)
  kUnknown,    // no such key
  kRefused,    // the value does not parse; `reason` says why
};

// Applies one KEY=VALUE; `entry` (when given) receives the key's entry.
[[nodiscard]] SettingResult apply_setting_text(SettingText key, SettingText value, Config& config,
                                               Faults& faults, char* reason, size_t reason_capacity,
                                               const SettingEntry** entry = nullptr);

// The hexadecimal reader the table's entries use ("0x" optional, at most
// `bits` bits), for a caller-held entry of that form; the reason names `entry`.
[[nodiscard]] bool parse_setting_hex(const SettingEntry& entry, SettingText value, unsigned bits,
                                     uint32_t& out, char* reason, size_t reason_capacity);

}  // namespace sim
