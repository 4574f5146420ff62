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
        // 0xDC held back behind the waiting byte: an earlier run's answer
        // may be waiting, the EC still in flash mode; no exit went out.
        Case{"stale_byte",
             with([](sim::Options& m) {
               m.faults.stale_byte = true;
               m.faults.stale_value = 0x33;
             }),
             {},
             "entering",
             expected_state("earlier_mode", "earlier_flash", "earlier_held"),
             true},
        // 0xDC unanswered: the EC is not in its normal mode (an earlier run's
        // open page program ends at this run's way out); 0xFC went out.
        Case{"no_answer",
             with([](sim::Options& m) { m.faults.ack = sim::AckFault::kMissing; }),
             {},
             "entering",
             expected_state("earlier_mode", "earlier_flash", "earlier_left"),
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
}

// The line as it reads: blanks around it dropped, each run of blanks one.
std::string as_read(const std::string& line) {
  std::string out;
  for (const char c : line) {
    const bool blank = c == ' ' || c == '\n' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A failed erase check or verify ends the run with its state line: what
// was erased and written, not verified, the first differing byte, and the
// next step for an EC left as its exit left it (0xFE restarts it on the
// flash that failed). Its result keeps the failure line as the reason, the
// address and the state.
TEST(QvxStopState, AFailedCheckSaysWhatItLeftAndWhereItDiffers) {
  struct Case {
    const char* name;
    size_t length;
    RunOptions options;
    uint32_t address;       // the byte that will not erase or program
    bool will_not_program;  // else it will not erase
    std::string flash;      // the state line's flash part
    const char* next;       // its slot in qvx.state
    std::vector<uint8_t> ec;
    const char* label;    // the step's line head, before its progress marks
    std::string failure;  // what the step printed after them
  };
  const char* verify_head = "qvx.flash.verify";
  const char* erase_check = "qvx.flash.erase_verify";
  const Case cases[] = {
      {"verify, block 0",
       64 * K,
       {},
       0x100,
       true,
       printed("qvx.state.erased_written", 0, 0xFFFF, 0, 0xFFFF),
       "restarted",
       {0xDC, 0xFE},
       verify_head,
       printed("qvx.flash.verify_difference", 0x100L, 0x00, 0x01) + raw("qvx.flash.verify_fail")},
      {"verify, block 0, /j",
       64 * K,
       {.j = true},
       0x100,
       true,
       printed("qvx.state.erased_written", 0, 0xFFFF, 0, 0xFFFF),
       "run_again",
       {0xDC, 0xFC},
       verify_head,
       printed("qvx.flash.verify_difference", 0x100L, 0x00, 0x01) + raw("qvx.flash.verify_fail")},
      {"verify of the boot block",
       4 * K,
       {.bk = true},
       0x40,
       true,
       printed("qvx.state.erased_written", 0, 0xFFF, 0, 0xFFF),
       "restarted",
       {0xDC, 0xFE},
       verify_head,
       printed("qvx.flash.verify_difference", 0x40L, 0x00, 0x01) + raw("qvx.flash.verify_fail")},
      {"erase check, block 0",
       64 * K,
       {},
       0x20,
       false,
       printed("qvx.state.erased", 0, 0xFFFF),
       "restarted",
       {0xDC, 0xFE},
       erase_check,
       printed("qvx.flash.erase_verify_fail", 0x20L)},
      {"erase check, block 1, /j",
       128 * K,
       {.j = true},
       0x10010,
       false,
       printed("qvx.state.erased_written", 0, 0x1FFFF, 0, 0xFFFF),
       "run_again",
       {0xDC, 0xFC},
       erase_check,
       printed("qvx.flash.erase_verify_fail", 0x10L)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = tests::machine_with("ef-dual-status");
    machine.faults.stuck[0] = {c.address, 0x01, c.will_not_program};
    machine.faults.stuck_count = 1;
    QvxSim q(machine);
    q.sim.flash()[c.address] = 0x00;  // bit 0 stays 0 where it will not erase
    q.initial = q.flash();
    auto image = tests::make_image(c.length);
    image[c.address] = 0x00;  // and 1 where it will not program
    EXPECT_EQ(run_flash(q, image, c.options), 1);
    const std::string out = q.console.output();
    const std::string state =
        printed("qvx.state.check_line", raw("qvx.state.left").c_str(), c.flash.c_str(), c.address,
                raw(std::string("qvx.state.") + c.next).c_str());
    // The failure line, then only the state line.
    EXPECT_TRUE(has(out, c.failure + state)) << out;
    EXPECT_EQ(out.find(state) + state.size(), out.size()) << out;
    EXPECT_EQ(count(out, "State: "), 1u) << out;
    EXPECT_EQ(q.ec_commands(), c.ec);

    const ec::RunResult& r = q.env.result;
    EXPECT_EQ(r.outcome, ec::RunOutcome::verify_failed);
    EXPECT_EQ(r.reason, as_read(raw(c.label) + c.failure));
    EXPECT_EQ(r.phase, nullptr);
    EXPECT_TRUE(r.has_address);
    EXPECT_EQ(r.address, c.address);
    EXPECT_TRUE(r.state.left);
    EXPECT_TRUE(r.state.erased);
    EXPECT_FALSE(r.state.verified);
  }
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
