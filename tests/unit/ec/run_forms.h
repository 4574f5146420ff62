#pragma once
// The two forms of the 96 KB flash run, for the tests that run both: the
// machine that answers at once and one run of either form.
#include <cstdint>
#include <string>
#include <vector>

#include "ec/clock.h"
#include "ec/flash_update.h"
#include "ec/port_context.h"
#include "ec/ports.h"
#include "sim/host/sim_machine.h"
#include "support/sim_harness.h"

namespace tests {

enum class Form { windows, uefi };

inline const char* form_name(Form form) {
  return form == Form::windows ? "windows" : "uefi";
}

// The flashed region, 96 KB, written out here rather than taken from the
// library under test.
inline constexpr uint32_t kRegion = 0x18000;

// Port 0x21 at power-on, as the machines below have it.
inline constexpr uint8_t kPicMaskAtPowerOn = 0xB8;

// A machine whose EC takes every byte and answers at the first status read
// and whose flash finishes every program and erase at once, so that each
// wait of a run is exactly one status read. A port access costs
// `access_ns` of modelled time (slow accesses let the time bounds run out
// sooner).
sim::Options answering_at_once(const sim::Faults& faults = {},
                               uint32_t access_ns = sim::Config{}.access_ns);

// What one run of a form gave.
struct FormRun {
  ec::UpdateOutcome outcome;
  std::string output;        // all it printed
  std::string red;           // what it printed in light red
  uint8_t verify_ok;         // the Windows form's verify flag (1 before the run)
  ec::ChannelPorts channel;  // the UEFI form's channel variables after the run
  uint64_t elapsed_us;       // modelled time
  ec::RunResult result;      // what the run told about itself
};

// Runs `form` on `image` over `ports` (the machine's or a tap on them) and
// `clock`. The Windows form gets the image as 32-bit entries with junk
// above each low byte (only the low byte is flashed); a Windows run that
// did not pass must leave its verify flag cleared.
FormRun run_form(SimHarness& sim, ec::Ports& ports, ec::Clock& clock, Form form,
                 const std::vector<uint8_t>& image);

}  // namespace tests
