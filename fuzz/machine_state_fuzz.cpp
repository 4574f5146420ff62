// The machine-state loader: any text as machine.json (the flash is as big as
// the preset it names wants). A state the loader accepts must then run: the
// bytes after the first NUL drive port accesses and pauses on the loaded
// machine, which must neither read nor write out of bounds.
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/core/chip_table.h"
#include "sim/host/sim_machine.h"

namespace fuzz {

// The ports a flash tool touches.
constexpr uint16_t kPorts[] = {0x2E, 0x2F, 0x4E,  0x4F,  0x62,  0x66,  0x60,  0x64, 0x72,
                               0x73, 0x21, 0x300, 0x301, 0x302, 0x303, 0x202, 0x206};

size_t flash_size_for(const std::string& text) {
  std::string preset;
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    if (doc.is_object() && doc.contains("preset") && doc["preset"].is_string()) {
      preset = doc["preset"].get<std::string>();
    }
  } catch (const nlohmann::json::exception&) {
  }
  const sim::ChipPreset* chip =
      preset.empty() ? sim::default_chip_preset() : sim::find_chip_preset(preset.c_str());
  return chip ? chip->size : sim::default_chip_preset()->size;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string state = input.substr(0, nul);
  const std::string accesses = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  // One flash image per size, copied for each input.
  static std::map<size_t, std::vector<uint8_t>> flashes;
  const size_t flash_size = fuzz::flash_size_for(state);
  auto& flash = flashes[flash_size];
  if (flash.empty()) flash.assign(flash_size, 0xA5);
  std::unique_ptr<sim::SimMachine> machine;
  try {
    machine = sim::SimMachine::from_saved(state, flash, "fuzz");
  } catch (const sim::Error&) {
    return 0;
  }
  sim::Machine& m = machine->machine();
  for (size_t i = 0; i + 1 < accesses.size() && i < 3 * 4096; i += 3) {
    const uint8_t op = static_cast<uint8_t>(accesses[i]);
    const uint16_t port =
        fuzz::kPorts[static_cast<uint8_t>(accesses[i + 1]) % std::size(fuzz::kPorts)];
    const uint8_t value = i + 2 < accesses.size() ? static_cast<uint8_t>(accesses[i + 2]) : 0;
    switch (op % 4) {
      case 0:
        (void)m.read(port);
        break;
      case 1:
        m.write(port, value);
        break;
      case 2:
        m.pause_us(value * 100u);
        break;
      default:
        (void)machine->describe();
        break;
    }
  }
  return 0;
}
