// A full 96 KB flash_update of each form against the in-process simulated
// notebook: host CPU time per run, port accesses per image byte in each
// phase (erase, program, verify), and the modelled duration of the run on
// real hardware from the simulator's timing model.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ec/flash_protocol.h"
#include "ec/flash_update.h"
#include "sim/core/machine_ports.h"
#include "sim/host/sim_machine.h"
#include "trellictool/flash_update.h"
#include "trellictool_uefi/run_form.h"

namespace bench {

enum Phase { kSetup, kErase, kProgram, kVerify, kLeave, kPhases };

// Accesses per phase, from the machine's own access count at each switch.
struct PhaseCounts {
  explicit PhaseCounts(const sim::Machine& machine) : machine_(machine) {}
  void enter(Phase next) {
    counts[phase] += machine_.access_count() - since_;
    since_ = machine_.access_count();
    phase = next;
  }
  Phase phase = kSetup;
  uint64_t counts[kPhases] = {};

 private:
  const sim::Machine& machine_;
  uint64_t since_ = 0;
};

// Follows the run's progress lines to tell the phases apart: the first
// progress line of a phase comes after its first step, so each phase is
// switched on by the previous phase's closing "100%" line.
class PhaseConsole final : public ec::Console {
 public:
  explicit PhaseConsole(PhaseCounts& phases) : phases_(phases) {}
  void write_text(const char* text, size_t length) override { see(text, length); }
  void write_wide(const char16_t* text, size_t length) override {
    char narrow[128];
    size_t n = 0;
    for (; n < length && n < sizeof narrow; ++n) narrow[n] = static_cast<char>(text[n]);
    see(narrow, n);
  }
  void set_attribute(uint8_t) override {}
  void set_cursor(uint32_t, uint32_t) override {}
  void clear_screen() override {}

 private:
  void see(const char* text, size_t length) {
    const std::string line(text, length);
    if (line.find("100%") == std::string::npos) return;
    if (line.find("Erase") != std::string::npos) phases_.enter(kProgram);
    if (line.find("Program") != std::string::npos) phases_.enter(kVerify);
    if (line.find("Verify") != std::string::npos) phases_.enter(kLeave);
  }
  PhaseCounts& phases_;
};

std::vector<uint8_t> image_bytes() {
  std::vector<uint8_t> image(ec::FLASH_REGION_SIZE);
  uint32_t seed = 1;
  for (auto& b : image) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return image;
}

void run(benchmark::State& state, bool windows) {
  const std::vector<uint8_t> image = image_bytes();
  const std::vector<uint32_t> entries(image.begin(), image.end());
  uint64_t counts[kPhases] = {};
  uint64_t modelled_us = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim::Options options;
    options.preset = "ef-dual-status";
    auto machine = sim::SimMachine::create(options);
    sim::MachinePorts ports(machine->machine());
    PhaseCounts phases(machine->machine());
    PhaseConsole console(phases);
    ec::ChannelPorts variables;
    uint8_t verify_ok = 1;
    // Erase starts once the run has relocated the channel and entered flash
    // mode; that short setup is counted with the erase.
    phases.enter(kErase);
    const uint64_t start = ports.now_us();
    state.ResumeTiming();

    const ec::UpdateOutcome outcome =
        windows ? trellictool::flash_update(ports, ports, console, ec::PortContext{},
                                            entries.data(), entries.size(), verify_ok)
                : ec::flash_update(ports, ports, console, variables, image.data(), image.size(),
                                   trellictool_uefi::RUN_FORM);

    state.PauseTiming();
    if (outcome != ec::UpdateOutcome::passed) state.SkipWithError("the run did not pass");
    phases.enter(kLeave);  // the accesses after the last switch
    for (int p = 0; p < kPhases; ++p) counts[p] += phases.counts[p];
    modelled_us += ports.now_us() - start;
    ++runs;
    state.ResumeTiming();
  }
  if (runs == 0) return;
  const double bytes = static_cast<double>(ec::FLASH_REGION_SIZE) * static_cast<double>(runs);
  state.counters["erase_acc_per_byte"] = static_cast<double>(counts[kErase]) / bytes;
  state.counters["program_acc_per_byte"] = static_cast<double>(counts[kProgram]) / bytes;
  state.counters["verify_acc_per_byte"] = static_cast<double>(counts[kVerify]) / bytes;
  state.counters["leave_accesses"] =
      static_cast<double>(counts[kLeave]) / static_cast<double>(runs);
  state.counters["modelled_s"] = static_cast<double>(modelled_us) / 1e6 / static_cast<double>(runs);
}

void BM_FlashUpdateWindows(benchmark::State& state) {
  run(state, true);
}
void BM_FlashUpdateUefi(benchmark::State& state) {
  run(state, false);
}

BENCHMARK(BM_FlashUpdateWindows)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FlashUpdateUefi)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace bench
