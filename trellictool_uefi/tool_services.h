#pragma once
// Everything a start of the flash tool works with, handed in by the
// platform entry: the firmware and shell calls, the ports, the clock whose
// pauses are the boot service Stall, and the console.
#include "ec/clock.h"
#include "ec/console.h"
#include "ec/ports.h"
#include "ec/run_result.h"
#include "trellictool_uefi/firmware.h"

namespace trellictool_uefi {

struct ToolServices {
  Firmware& firmware;
  ec::Ports& ports;
  ec::Clock& clock;
  ec::Console& console;
  // Learns what the run did, when the platform keeps a record of it.
  ec::RunResult* result = nullptr;
  // A dry run (the host build's --plan): every check, then the plan
  // instead of the run.
  bool plan = false;
};

}  // namespace trellictool_uefi
