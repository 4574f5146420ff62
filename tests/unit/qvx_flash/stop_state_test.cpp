// What a qvx stop left, as its state line says and its result keeps: how
// far flash-mode entry got, whether the exit went out, which ranges were
// erased and written; and the outcome of runs that did not stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ec/sha256.h"
#include "qvx/modes/flash_mode.h"
#include "qvx/modes/version_mode.h"
#include "tests/support/qvx_test_env.h"

namespace {

using qvx::RunOptions;
using tests::has;
using tests::K;
using tests::QvxSim;
using tests::run_flash;

std::string state_line(const std::string& out) {
  const size_t at = out.find("State: ");
  if (at == std::string::npos) return "";
  return out.substr(at, out.find("\n\r", at) - at);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A 128 KB run that the machine's death cuts at `per_mille` of a whole
// run's port accesses.
sim::Options dying_at(int per_mille, const std::vector<uint8_t>& image) {
  auto machine = tests::machine_with("ef-dual-status");
  machine.config.access_ns = 100'000;  // keeps the 10 s bound to few accesses
  QvxSim whole(machine);
  run_flash(whole, image);
  machine.faults.die_after = whole.sim.machine().access_count() * per_mille / 1000;
  return machine;
}

struct Case {
  const char* name;
  sim::Options machine;
  RunOptions options;
  const char* phase;
  const char* state;  // the line, or its start when `exact` is false
  bool exact;
};

sim::Options with(void (*set)(sim::Options&)) {
  auto machine = tests::machine_with("c8-plain");
  machine.config.access_ns = 100'000;
  set(machine);
  return machine;
}

RunOptions k_only() {
  RunOptions o;
  o.k = true;
  return o;
}

class QvxStopLeaves : public ::testing::TestWithParam<Case> {};

TEST_P(QvxStopLeaves, WhatItSaysAndRecords) {
  const Case& c = GetParam();
  QvxSim q(c.machine);
  const auto image = tests::make_image(128 * K);
  EXPECT_EQ(run_flash(q, image, c.options), 1);
  const std::string out = q.console.output();
  const std::string line = state_line(out);
  if (c.exact) {
    EXPECT_EQ(line, c.state) << out;
  } else {
    EXPECT_EQ(line.rfind(c.state, 0), 0u) << line;
  }
  // One state line, the last thing the stop printed, on a line of its own.
  EXPECT_EQ(count(out, "State: "), 1u) << out;
  EXPECT_TRUE(has(out, "\n\rState: ")) << out;
  EXPECT_EQ(out.size(), out.find(line) + line.size() + 2) << out;

  const ec::RunResult& r = q.env.result;
  EXPECT_EQ(r.outcome, ec::RunOutcome::stopped);
  ASSERT_NE(r.phase, nullptr);
  EXPECT_STREQ(r.phase, c.phase);
  EXPECT_TRUE(has(out, r.reason)) << r.reason;
  EXPECT_EQ(
      std::string(r.reason).rfind(
          q.env.timed_out_on() == qvx::QvxWait::ec_stale_output ? "Stopped: " : "Time out: ", 0),
      0u);

  // Outside the erased range the flash is as it was; inside it, every byte
  // is erased or the image, and what was not written is erased.
  const ec::StopState& st = r.state;
  const auto flash = q.flash();
  for (uint32_t a = 0; a < 128 * K; ++a) {
    const bool erased = st.erased && a >= st.erase_first && a <= st.erase_last;
    const bool written = st.written && a >= st.write_first && a <= st.write_last;
    if (!erased) {
      ASSERT_EQ(flash[a], q.initial[a]) << "changed outside the erased range at " << a;
    } else if (!written) {
      ASSERT_EQ(flash[a], 0xFF) << "written outside the written range at " << a;
    } else {
      ASSERT_TRUE(flash[a] == 0xFF || flash[a] == image[a]) << a;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, QvxStopLeaves,
    ::testing::Values(
        // 0xDC held back behind the waiting byte.
        Case{"stale_byte",
             with([](sim::Options& m) {
               m.faults.stale_byte = true;
               m.faults.stale_value = 0x33;
             }),
             {},
             "entering",
             "State: flash mode was not entered; the flash is unchanged. Next: it is safe to power "
             "off; check the machine and run qvx again.",
             true},
        // 0xDC went out, nothing took it nor the 0xFC after it.
        Case{"silent_ec", with([](sim::Options& m) { m.faults.ec_silent = true; }), k_only(),
             "entering",
             "State: the EC may still be in flash mode; the flash is unchanged. Next: the firmware "
             "is intact: power the machine off and on, then run qvx again.",
             true},
        // Busy from power-on: the ready wait before the identification runs out.
        Case{"stuck_busy",
             with([](sim::Options& m) { m.faults.stuck_busy = true; }),
             {},
             "identifying",
             "State: flash mode was left; the flash is unchanged. Next: it is safe to power off; "
             "check the machine and run qvx again.",
             true},
        // Dead part-way through block 1's programming: block 0 written,
        // block 1 erased and partly written, no exit.
        Case{"dies_programming_block_1",
             dying_at(750, tests::make_image(128 * K)),
             {},
             "programming",
             "State: the EC may still be in flash mode; erased 0x0-0x1FFFF, written 0x0-0x1",
             false},
        Case{"dies_erasing_block_0",
             dying_at(1, tests::make_image(128 * K)),
             {},
             "erasing",
             "State: the EC may still be in flash mode; erased 0x0-0x",
             false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QvxStopState, AStopAfterTheLastVerifySaysTheImageIsInPlace) {
  // The machine dies just before the exit command: the IBF wait's read
  // before 0xFE, 0xFE and the three reads of the IBF wait after it end a
  // whole /k run.
  const auto image = tests::make_image(64 * K);
  RunOptions o;
  o.k = true;
  auto machine = tests::machine_with("c8-plain");
  machine.config.access_ns = 100'000;
  QvxSim whole(machine);
  ASSERT_EQ(run_flash(whole, image, o), 0);
  machine.faults.die_after = whole.sim.machine().access_count() - 5;
  QvxSim dying(machine);
  EXPECT_EQ(run_flash(dying, image, o), 1);
  const std::string out = dying.console.output();
  ASSERT_TRUE(has(out, " -- Verify OK.")) << out;
  EXPECT_EQ(state_line(out),
            "State: the EC may still be in flash mode; the image is written and verified. Next: "
            "the image is in place: power the machine off and on to restart the EC.")
      << out;
  EXPECT_STREQ(dying.env.result.phase, "leaving");
}

TEST(QvxStopState, RunsThatDidNotStopSayNothingAndRecordTheirOutcome) {
  const auto image = tests::make_image(64 * K);
  uint8_t digest[ec::SHA256_SIZE];
  ec::sha256(image.data(), image.size(), digest);

  QvxSim ok(tests::machine_with("ef-dual-status"));
  ASSERT_EQ(run_flash(ok, image), 0);
  const ec::RunResult& r = ok.env.result;
  EXPECT_EQ(r.outcome, ec::RunOutcome::flashed);
  EXPECT_FALSE(has(ok.console.output(), "State: "));
  EXPECT_TRUE(r.image.read);
  EXPECT_EQ(r.image.size, image.size());
  EXPECT_EQ(std::vector<uint8_t>(r.image.sha256, r.image.sha256 + 32),
            std::vector<uint8_t>(digest, digest + 32));
  EXPECT_TRUE(r.spi_id_read);
  EXPECT_EQ(r.spi_id[0], ok.env.spi_device_id[0]);
  EXPECT_EQ(r.spi_id[2], ok.env.spi_device_id[2]);

  auto stuck = tests::machine_with("ef-dual-status");
  stuck.faults.stuck[0] = {0x100, 0x01, true};
  stuck.faults.stuck_count = 1;
  auto bad = image;
  bad[0x100] &= 0xFE;  // a bit the part will not clear
  QvxSim failed(stuck);
  EXPECT_EQ(run_flash(failed, bad), 1);
  EXPECT_EQ(failed.env.result.outcome, ec::RunOutcome::verify_failed);
  EXPECT_FALSE(has(failed.console.output(), "State: "));
}

TEST(QvxStopState, AVersionReadThatTimesOutSaysFlashModeWasNotEntered) {
  auto machine = tests::machine_with("c8-plain");
  machine.faults.ec_silent = true;
  QvxSim s(machine, tests::kFrontEnd);
  RunOptions o;
  o.v = true;
  EXPECT_EQ(qvx::version_mode(s.env, o), 1);
  EXPECT_EQ(state_line(s.out()),
            "State: flash mode was not entered; the flash is unchanged. Next: it is safe to power "
            "off; check the machine and run qvx again.")
      << s.out();
  EXPECT_EQ(s.env.result.outcome, ec::RunOutcome::stopped);
}

}  // namespace
