#pragma once
// Named settings of a simulated machine, as command lines give them
// (`ecsim new --set key=value`, `ecsim set`), and the number and switch
// readers they share with ecsim's options.
#include <stdint.h>

#include <string>
#include <vector>

#include "sim/host/sim_machine.h"

namespace sim {

// Named settings for command lines (`ecsim new --set key=value`, `ecsim set`):
// apply_setting throws Error for an unknown key or a value that does not parse.
void apply_setting(Options& options, const std::string& key, const std::string& value);
// The machine settings a saved machine takes (`ecsim set`): those the
// machine reads as it runs, and the project identifier. Changes `config`;
// throws Error for any other key, naming the keys it takes.
void apply_live_setting(Config& config, const std::string& key, const std::string& value);
// Those keys, in `ecsim settings` order.
std::vector<std::string> live_setting_keys();
// Fault settings on a live machine (the keys starting with "fault.").
void apply_fault_setting(Faults& faults, const std::string& key, const std::string& value);
// Every key a command line takes, with the form of its value ("NAME",
// "FILE", "on|off", "...") and what it means; faults are the "fault." keys.
struct SettingLine {
  std::string key;
  std::string form;
  std::string meaning;
  bool fault = false;
  bool live = false;  // ecsim set takes it on a saved machine
};
std::vector<SettingLine> setting_lines();
// One line per key with what it means, from setting_lines().
std::string settings_help();

// 1/on/true/yes or 0/off/false/no; throws Error naming `what`.
[[nodiscard]] bool parse_on_off(const std::string& text, const std::string& what);

// Hexadecimal number ("0x" optional) that fits in `bits`; throws Error naming `what`.
uint32_t parse_hex(const std::string& text, unsigned bits, const std::string& what);

}  // namespace sim
