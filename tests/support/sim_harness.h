#pragma once
// The test bench's simulated notebook: a machine, its ec::Ports and
// ec::Clock (sim::MachinePorts: pauses advance modelled time, nothing
// sleeps), its protocol log and trace, and a check that fails the test
// listing every protocol violation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ec/clock.h"
#include "ec/ports.h"
#include "sim/core/machine_ports.h"
#include "sim/host/sim_machine.h"

namespace tests {

// `options` on a slow modelled bus (50 us an access): each busy poll then
// covers 50 times the modelled time, so an erase or program finishes within
// a few polls instead of thousands. For whole runs whose point is what they
// leave and print; every program and erase is still seen busy first.
inline sim::Options on_slow_bus(sim::Options options) {
  options.config.access_ns = 50'000;
  return options;
}

class SimHarness {
 public:
  // Default: the default chip preset, Super I/O at 0x2E, flash erased.
  SimHarness();
  explicit SimHarness(const sim::Options& options);
  // Shorthand: a preset by name, everything else default.
  explicit SimHarness(const std::string& preset);

  sim::Machine& machine() { return sim_->machine(); }
  sim::SimMachine& sim() { return *sim_; }
  sim::Recorder& recorder() { return sim_->recorder(); }
  ec::Ports& ports() { return ports_; }
  ec::Clock& clock() { return ports_; }
  uint8_t* flash() { return machine().flash(); }
  uint32_t flash_size() { return machine().flash_size(); }

  // Keeps the access trace (last `limit` accesses) for trace_text().
  void enable_trace(size_t limit = 1u << 20) { recorder().enable_trace(true, limit); }
  std::string trace_text(size_t last = 200) const { return sim_->recorder().trace_text(last); }
  std::string log_text(size_t last = 200) const { return sim_->recorder().log_text(last); }

  // Passes when the machine counted no violation; else lists them all.
  ::testing::AssertionResult no_violations() const;
  // EXPECT_TRUE(no_violations()) with the call site in the message.
  void expect_no_violations() const { EXPECT_TRUE(no_violations()); }
  // Whether a violation of this kind was recorded.
  bool has_violation(sim::ViolationKind kind) const;

 private:
  std::unique_ptr<sim::SimMachine> sim_;
  sim::MachinePorts ports_;
};

}  // namespace tests
