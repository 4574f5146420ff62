#pragma once
// A qvx run against the simulated notebook: the harness, a recording layer
// over its ports, and the test console, files and memory.
#include <string>

#include "qvx_test_env.h"
#include "support/sim_harness.h"

namespace qvxfront_test {

struct SimEnv {
  explicit SimEnv(const sim::host::Options& options = {})
      : harness(options), ports(harness.ports()), t(ports, harness.clock()) {
    // Short bounds keep the tests of dead channels quick; a healthy
    // simulated EC answers within a few modelled microseconds.
    t.env.WaitBudgetUs = 20'000;
  }
  qvx::QvxEnv& env() { return t.env; }
  std::string out() const { return t.console.output(); }

  testing_support::SimHarness harness;
  RecordingPorts ports;
  TestEnv t;
};

inline sim::host::Options preset_options(const std::string& preset) {
  sim::host::Options options;
  options.preset = preset;
  return options;
}

}  // namespace qvxfront_test
