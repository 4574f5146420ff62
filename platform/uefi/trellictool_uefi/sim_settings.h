#pragma once
// What the simulator-linked test image builds its notebook from: the text
// of "ecsim.cfg" in the shell's current directory, one KEY=VALUE a line
// ("#" starts a comment), with the names `ecsim new --set` takes (the one
// table in sim/core/setting_table.h): preset, image, the machine settings
// and the fault.KEY faults. Two names only an image takes:
//
//   fill=HEX          every flash byte the image does not cover (default FF)
//   flash_out=FILE    where the flash is written after the run
//                     (default simflash.bin)
#include <stddef.h>
#include <stdint.h>

#include "sim/core/chip_table.h"
#include "sim/core/machine_config.h"
#include "sim/core/setting_table.h"

namespace platform::uefi {

inline constexpr size_t SIM_NAME_CAPACITY = 64;
inline constexpr const char* SIM_SETTINGS_FILE = "ecsim.cfg";

struct SimSettings {
  const sim::ChipPreset* chip = nullptr;  // null: the default chip
  uint8_t fill = 0xFF;
  char image[SIM_NAME_CAPACITY] = {};  // flash contents at power-on ("": all fill)
  char flash_out[SIM_NAME_CAPACITY] = {'s', 'i', 'm', 'f', 'l', 'a', 's', 'h', '.', 'b', 'i', 'n'};
  sim::Config config;
  sim::Faults faults;
};

// Parses the settings text into `settings` (which holds the defaults on
// entry). False with a one-line reason in `error` (naming the line) for
// anything it does not understand: a test must never run on a machine it
// did not ask for.
[[nodiscard]] bool parse_sim_settings(const char* text, size_t length, SimSettings& settings,
                                      char* error, size_t error_capacity);

}  // namespace platform::uefi
