// What a qvx stop left, as its state line says and its result keeps: how
// far flash-mode entry got, whether the exit went out, which ranges were
// erased and written; and the outcome of runs that did not stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ec/sha256.h"
#include "qvx/modes/flash_mode.h"
#include "qvx/modes/version_mode.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"

namespace {

using qvx::RunOptions;
using tests::has;
using tests::K;
using tests::QvxSim;
using tests::run_flash;
using tests::text_head;
using tests::texts::printed;
using tests::texts::raw;

// qvx's line end.
const char* const kLineEnd = "\n\r";

// The state line as printed, without its line end; "" when there is none.
std::string state_line(const std::string& out) {
  const size_t at = out.find(text_head("qvx.state.line"));
  if (at == std::string::npos) return "";
  return out.substr(at, out.find(kLineEnd, at) - at);
}

// The slot `key` up to its conversion after the first values.size() ones,
// those put in as given (its conversions are %s and %X).
std::string before_conversion(const std::string& key, const std::vector<std::string>& values) {
  const std::string& format = raw(key);
  std::string out;
  size_t at = 0;
  for (size_t i = 0;; ++i) {
    const size_t next = format.find('%', at);
    out += format.substr(at, next - at);
    if (next == std::string::npos || i == values.size()) return out;
    out += values[i];
    at = next + 2;
  }
}

// The state line of these slots of qvx.state, without its line end.
std::string expected_state(const std::string& entry, const std::string& flash,
                           const std::string& next) {
  return tests::trimmed(printed("qvx.state.line", raw("qvx.state." + entry).c_str(),
                                raw("qvx.state." + flash).c_str(),
                                raw("qvx.state." + next).c_str()));
}

// The slot of qvx.stop that names each wait.
std::string wait_slot(qvx::QvxWait what) {
  switch (what) {
    case qvx::QvxWait::ec_input:
      return "ec_input";
    case qvx::QvxWait::ec_output:
      return "ec_output";
    case qvx::QvxWait::kbc_input:
      return "kbc_input";
    case qvx::QvxWait::kbc_output:
      return "kbc_output";
    case qvx::QvxWait::flash_busy:
      return "flash_busy";
    case qvx::QvxWait::flash_write_en:
      return "flash_write_enable";
    case qvx::QvxWait::ec_stale_output:
      return "ec_stale_output";
    case qvx::QvxWait::none:
      break;
  }
  return "other";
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
  std::string state;  // the line, or its start when `exact` is false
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
  EXPECT_EQ(count(out, text_head("qvx.state.line")), 1u) << out;
  EXPECT_TRUE(has(out, kLineEnd + text_head("qvx.state.line"))) << out;
  EXPECT_EQ(out.size(), out.find(line) + line.size() + 2) << out;

  const ec::RunResult& r = q.env.result;
  EXPECT_EQ(r.outcome, ec::RunOutcome::stopped);
  ASSERT_NE(r.phase, nullptr);
  EXPECT_STREQ(r.phase, c.phase);
  EXPECT_TRUE(has(out, r.reason)) << r.reason;
  const qvx::QvxWait wait = q.env.timed_out_on();
  EXPECT_EQ(r.reason,
            tests::stop_reason(wait == qvx::QvxWait::ec_stale_output ? "stopped" : "time_out",
                               wait_slot(wait)));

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
             expected_state("not_entered", "unchanged", "safe"),
             true},
        // 0xDC went out, nothing took it nor the 0xFC after it.
        Case{"silent_ec", with([](sim::Options& m) { m.faults.ec_silent = true; }), k_only(),
             "entering", expected_state("maybe_entered", "unchanged", "power_cycle"), true},
        // Busy from power-on: the ready wait before the identification runs out.
        Case{"stuck_busy",
             with([](sim::Options& m) { m.faults.stuck_busy = true; }),
             {},
             "identifying",
             expected_state("left", "unchanged", "safe"),
             true},
        // Dead part-way through block 1's programming: block 0 written,
        // block 1 erased and partly written, no exit.
        Case{"dies_programming_block_1",
             dying_at(750, tests::make_image(128 * K)),
             {},
             "programming",
             // written up to somewhere in block 1 (0x1....)
             before_conversion("qvx.state.line", {raw("qvx.state.maybe_entered")}) +
                 before_conversion("qvx.state.erased_written", {"0", "1FFFF", "0"}) + "1",
             false},
        Case{"dies_erasing_block_0",
             dying_at(1, tests::make_image(128 * K)),
             {},
             "erasing",
             before_conversion("qvx.state.line", {raw("qvx.state.maybe_entered")}) +
                 before_conversion("qvx.state.erased", {"0"}),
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
  ASSERT_TRUE(has(out, text_head("qvx.flash.verify_ok"))) << out;
  EXPECT_EQ(state_line(out), expected_state("maybe_entered", "verified", "image_placed")) << out;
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
  EXPECT_FALSE(has(ok.console.output(), text_head("qvx.state.line")));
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
  EXPECT_FALSE(has(failed.console.output(), text_head("qvx.state.line")));
}

TEST(QvxStopState, AVersionReadThatTimesOutSaysFlashModeWasNotEntered) {
  auto machine = tests::machine_with("c8-plain");
  machine.faults.ec_silent = true;
  QvxSim s(machine, tests::kFrontEnd);
  RunOptions o;
  o.v = true;
  EXPECT_EQ(qvx::version_mode(s.env, o), 1);
  EXPECT_EQ(state_line(s.out()), expected_state("not_entered", "unchanged", "safe")) << s.out();
  EXPECT_EQ(s.env.result.outcome, ec::RunOutcome::stopped);
}

}  // namespace
