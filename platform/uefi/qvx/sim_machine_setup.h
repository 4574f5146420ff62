#pragma once
// The simulated notebook inside the test image of qvx.efi. It is set up from
// files in the shell's current directory and written back there:
//
//   qvxsim.txt    optional; its first word names the flash chip preset
//                 (default: the simulator's default preset)
//   simflash.bin  optional; the flash contents at start from address 0
//                 (the rest erased, 0xFF); without it a fixed pattern
//   simflash.out  written at the end: the whole flash as qvx left it
//
// and one line "qvxsim: preset=NAME violations=N flash_mode=0|1"
// is printed at the end, so a test sees the protocol stayed clean. M counts
// the reads of the EC data port with OBF clear that came before the first
// EC command: the decode check at start reads the idle data port on
// purpose, and the simulator counts that read as a violation too (N
// includes M).
#include <stdint.h>

#include "ec/console.h"
#include "qvx/env/qvx_env.h"
#include "sim/core/machine.h"

namespace platform::uefi {

struct SimSetup {
  const sim::ChipPreset* chip = nullptr;
  uint8_t* flash = nullptr;
  uint32_t flash_size = 0;
  sim::Machine* machine = nullptr;
};

// False (with a line on the console) when memory or a file fails.
[[nodiscard]] bool create_machine(qvx::QvxFiles& files, qvx::QvxMemory& memory,
                                  ec::Console& console, SimSetup& setup);
// Writes simflash.out and prints the summary line; frees everything.
// False when the flash could not be written.
[[nodiscard]] bool finish_machine(qvx::QvxFiles& files, qvx::QvxMemory& memory,
                                  ec::Console& console, SimSetup& setup);

}  // namespace platform::uefi
