#pragma once
// What the simulator-linked test image builds its notebook from: the text
// of "ecsim.cfg" in the shell's current directory, one "key=value" a line
// ("#" starts a comment):
//
//   preset=NAME       the flash chip (default: the simulator's default chip)
//   fill=HEX          every flash byte at power-on (default FF)
//   initial=FILE      flash contents at power-on (the rest is filled)
//   flash-out=FILE    where the flash is written after the run
//                     (default simflash.bin)
//   fault=silent | no-ack | wrong-ack | stuck-busy | stale-byte
//   stuck=ADDR:MASK   bits at ADDR (hex) that will not program (stay 1)
#include <stddef.h>
#include <stdint.h>

#include "sim/core/chip_table.h"
#include "sim/core/machine_config.h"

namespace platform::uefi {

inline constexpr size_t SIM_NAME_CAPACITY = 64;
inline constexpr const char* SIM_SETTINGS_FILE = "ecsim.cfg";

struct SimSettings {
  const sim::ChipPreset* chip = nullptr;  // null: the default chip
  uint8_t fill = 0xFF;
  char initial[SIM_NAME_CAPACITY] = {};
  char flash_out[SIM_NAME_CAPACITY] = {'s', 'i', 'm', 'f', 'l', 'a', 's', 'h', '.', 'b', 'i', 'n'};
  sim::Faults faults;
};

// Parses the settings text into `settings` (which holds the defaults on
// entry). False with a one-line reason in `error` (naming the line) for
// anything it does not understand: a test must never run on a machine it
// did not ask for.
[[nodiscard]] bool parse_sim_settings(const char* text, size_t length, SimSettings& settings,
                                      char* error, size_t error_capacity);

}  // namespace platform::uefi
