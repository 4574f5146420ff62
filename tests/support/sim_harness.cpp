/*
 * Builds a simulated machine from options and words its recorded protocol violations as a test
 * result. The other constructors delegate to the one taking options, so setup happens in one
 * place.
 */
#include "tests/support/sim_harness.h"

namespace tests {

SimHarness::SimHarness() : SimHarness(sim::Options{}) {}

SimHarness::SimHarness(const std::string& preset)
    : SimHarness([&preset] {
        sim::Options options;
        options.preset = preset;
        return options;
      }()) {}

// The machine must exist before ports_ is bound to it, so sim_ has to stay declared ahead of
// ports_ in the class.
SimHarness::SimHarness(const sim::Options& options)
    : sim_(sim::SimMachine::create(options)), ports_(sim_->machine()) {}

::testing::AssertionResult SimHarness::no_violations() const {
  const sim::Machine& m = sim_->machine();
  if (m.violation_count() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << m.violation_count() << " protocol violation(s):\n"
         << sim_->recorder().violations_text() << "last protocol events:\n"
         << sim_->recorder().log_text(30);
}

bool SimHarness::has_violation(sim::ViolationKind kind) const {
  for (const auto& v : sim_->recorder().violations()) {
    if (v.kind == kind) return true;
  }
  return false;
}

}  // namespace tests
