// Faults that must stop either form of the 96 KB run: a byte already
// waiting in the EC's output buffer, an acknowledgement that comes only
// after more status reads than the wait allows, and an EC that goes silent
// in each phase. A stop never erases what it has not reached, never reports
// success, and leaves no protocol violation behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ec/flash_update.h"
#include "support/expected_texts.h"
#include "support/sim_harness.h"
#include "support/test_image.h"
#include "support/wire_stream.h"
#include "trellictool/run_form.h"
#include "trellictool_uefi/run_form.h"
#include "unit/ec/run_forms.h"

namespace {

using tests::SimHarness;
using tests::WireStream;
using tests::WireToken;
using Bytes = std::vector<uint8_t>;

using tests::answering_at_once;
using tests::Form;
using tests::form_name;
using tests::FormRun;
using tests::kRegion;
using tests::pattern;

// A run whose pauses and reads the wire stream sees.
FormRun run(SimHarness& sim, WireStream& wire, Form form, const Bytes& image) {
  return tests::run_form(sim, sim.ports(), wire.clock(), form, image);
}

size_t count_events(SimHarness& sim, sim::EventKind kind) {
  return sim.recorder().events_of(kind).size();
}

// What every stop shares: no success, the channel back at 0x62/0x66, no
// flash mode left behind, no violation, bounded in modelled time.
void expect_clean_stop(SimHarness& sim, const FormRun& r) {
  EXPECT_EQ(r.outcome, ec::UpdateOutcome::timed_out);
  // No success line (TrellicToolUefi has none: its verify's 100% line, which a
  // stop while leaving follows, is all it says).
  EXPECT_EQ(r.output.find(tests::texts::printed("trellictool.run.success")), std::string::npos)
      << r.output;
  EXPECT_NE(sim.machine().ec().outcome(), sim::FlashOutcome::kDone);
  EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
  EXPECT_EQ(sim.machine().ec_command_port(), 0x66);
  EXPECT_LT(r.elapsed_us, 60'000'000u);
  sim.expect_no_violations();
}

// ---------------------------------------------------------------- stale byte

struct StaleCase {
  Form form;
  uint8_t stale;
};

class StaleByte : public ::testing::TestWithParam<StaleCase> {};

// The EC cannot take 0xDC while its output buffer is full; nothing may be
// sent, least of all an erase, and the waiting byte (even 0x33) is no
// acknowledgement.
TEST_P(StaleByte, StopsBeforeAnythingIsSent) {
  sim::Faults faults;
  faults.stale_byte = true;
  faults.stale_value = GetParam().stale;
  SimHarness sim(answering_at_once(faults, 20'000));
  const Bytes before(sim.flash(), sim.flash() + kRegion);
  WireStream wire(sim, {0x206, 0x66});

  const FormRun r = run(sim, wire, GetParam().form, pattern(kRegion, 5));

  expect_clean_stop(sim, r);
  EXPECT_EQ(count_events(sim, sim::EventKind::kEcCommand), 0u);
  EXPECT_EQ(count_events(sim, sim::EventKind::kSpiTransaction), 0u);
  EXPECT_FALSE(sim.machine().flash_mode());
  EXPECT_EQ(Bytes(sim.flash(), sim.flash() + kRegion), before);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StaleByte,
    ::testing::Values(StaleCase{Form::windows, 0x5A}, StaleCase{Form::windows, 0x33},
                      StaleCase{Form::uefi, 0x5A}, StaleCase{Form::uefi, 0x33}),
    [](const auto& info) {
      char name[32];
      snprintf(name, sizeof name, "%s_%02X", form_name(info.param.form), info.param.stale);
      return std::string(name);
    });

// ---------------------------------------------------------------- late acknowledgement

// An answer later than any wait of either form may last: status reads just
// past the UEFI form's largest read bound, each slow enough that the Windows
// form's one-second bounds run out at about three quarters of them. The rest
// then fits within one more bound, so the Windows way out, after the stop,
// still gets through. Taken from the forms, so a changed bound needs no
// re-timing here (bounded_wait_test pins the figures themselves).
struct PastTheBounds {
  uint32_t reads;
  uint32_t access_ns;
};

PastTheBounds past_the_bounds() {
  const ec::UpdateForm& uefi = trellictool_uefi::RUN_FORM;
  const ec::UpdateForm& windows = trellictool::RUN_FORM;
  const uint32_t bound = std::max(uefi.channel.bound.max_reads, uefi.ack.max_attempts);
  const uint32_t reads = bound + bound / 16;
  const uint64_t windows_us = std::max(windows.channel.bound.max_us, windows.ack.max_us);
  return {reads, static_cast<uint32_t>(windows_us * 1000 / (reads / 4 * 3))};
}

class LateAck : public ::testing::TestWithParam<Form> {};

// 0x33 only after more status reads than a UEFI wait may take, and later
// than the one-second bound of both forms.
TEST_P(LateAck, StopsBeforeErasing) {
  const PastTheBounds late = past_the_bounds();
  sim::Faults faults;
  faults.ack_delay_reads = late.reads;
  SimHarness sim(answering_at_once(faults, late.access_ns));
  const Bytes before(sim.flash(), sim.flash() + kRegion);
  WireStream wire(sim, {0x206, 0x66});

  const FormRun r = run(sim, wire, GetParam(), pattern(kRegion, 5));

  expect_clean_stop(sim, r);
  EXPECT_EQ(count_events(sim, sim::EventKind::kSpiTransaction), 0u);
  std::vector<uint8_t> commands;
  for (const sim::Event& e : sim.recorder().events_of(sim::EventKind::kEcCommand)) {
    commands.push_back(e.a);
  }
  EXPECT_EQ(commands, (std::vector<uint8_t>{0xDC, 0xFC})) << "no 0x91, then left unconfirmed";
  EXPECT_FALSE(sim.machine().flash_mode());
  EXPECT_EQ(Bytes(sim.flash(), sim.flash() + kRegion), before);
}

// The same count of reads at 1 us each is within the Windows form's time
// bound, and the acknowledgement is taken.
TEST(LateAck, WithinTheBoundTheWindowsRunGoesOn) {
  const uint32_t reads = past_the_bounds().reads;
  ASSERT_LT(uint64_t{reads}, trellictool::RUN_FORM.ack.max_us) << "1 us reads must fit the bound";
  sim::Faults faults;
  faults.ack_delay_reads = reads;
  SimHarness sim(answering_at_once(faults, 1'000));
  WireStream wire(sim, {0x206, 0x66});
  const Bytes image = pattern(kRegion, 5);

  const FormRun r = run(sim, wire, Form::windows, image);

  EXPECT_EQ(r.outcome, ec::UpdateOutcome::passed);
  EXPECT_EQ(Bytes(sim.flash(), sim.flash() + kRegion), image);
  sim.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Forms, LateAck, ::testing::Values(Form::windows, Form::uefi),
                         [](const auto& info) { return std::string(form_name(info.param)); });

// ---------------------------------------------------------------- late 0x91

class LateFlashBegin : public ::testing::TestWithParam<Form> {};

// 0x91 taken only after the reads above: its wait for IBF clear runs out on
// both forms. Once 0x33 is in, that stops the run before anything reaches
// the flash, and it leaves acknowledged flash mode the usual way.
TEST_P(LateFlashBegin, StopsBeforeErasing) {
  const PastTheBounds late = past_the_bounds();
  sim::Faults faults;
  faults.begin_take_reads = late.reads;
  SimHarness sim(answering_at_once(faults, late.access_ns));
  const Bytes before(sim.flash(), sim.flash() + kRegion);
  WireStream wire(sim, {0x206, 0x66});
  wire.keep_tokens(false);
  std::vector<uint8_t> written;
  wire.on_token([&](const WireToken& token) {
    if (token.kind == WireToken::Kind::write && token.port == 0x206) written.push_back(token.value);
  });

  const FormRun r = run(sim, wire, GetParam(), pattern(kRegion, 5));

  expect_clean_stop(sim, r);
  EXPECT_NE(r.output.find(tests::texts::printed("run.stop.status_wait", "clear", "IBF", 0x206,
                                                tests::texts::raw("run.phase.entering").c_str())),
            std::string::npos)
      << r.output;
  EXPECT_EQ(written, (Bytes{0xDC, 0x91, 0x01, 0x05, 0xFC})) << "entry, then the way out";
  EXPECT_EQ(Bytes(sim.flash(), sim.flash() + kRegion), before);
  EXPECT_FALSE(sim.machine().flash_mode());
}

INSTANTIATE_TEST_SUITE_P(Forms, LateFlashBegin, ::testing::Values(Form::windows, Form::uefi),
                         [](const auto& info) { return std::string(form_name(info.param)); });

// ---------------------------------------------------------------- silent EC

struct SilentCase {
  const char* phase;     // as the stop line names it
  const char* or_else;   // the UEFI form's line for a missing acknowledgement
  uint32_t after_reads;  // data-port reads before the EC falls silent (0: silent from the start)
};

// Data-port reads of a run: the acknowledgement, one status byte per
// sector and per page, then 98,304 verify bytes.
constexpr uint32_t kAck = 1;
constexpr uint32_t kErasePolls = 24;
constexpr uint32_t kProgramPolls = 384;

const SilentCase kEntering{"while entering flash mode", "did not acknowledge flash mode", 0};
const SilentCase kErasing{"while erasing sector 0x", nullptr, kAck + 1};
const SilentCase kProgramming{"while programming page 0x", nullptr, kAck + kErasePolls + 10};
const SilentCase kVerifying{"while verifying address 0x", nullptr,
                            kAck + kErasePolls + kProgramPolls + 1000};
const SilentCase kLeaving{"while leaving flash mode", nullptr,
                          kAck + kErasePolls + kProgramPolls + kRegion};

class SilentEc : public ::testing::TestWithParam<std::tuple<Form, SilentCase>> {};

TEST_P(SilentEc, StopsNamingThePhase) {
  const Form form = std::get<0>(GetParam());
  const SilentCase& t = std::get<1>(GetParam());
  sim::Faults faults;
  faults.ec_silent = t.after_reads == 0;
  SimHarness sim(answering_at_once(faults, 20'000));
  const Bytes before(sim.flash(), sim.flash() + kRegion);
  WireStream wire(sim, {0x206, 0x66});
  wire.keep_tokens(false);
  uint32_t reads = 0;
  wire.on_token([&](const WireToken& token) {
    if (token.kind == WireToken::Kind::read && token.port == 0x202 && ++reads == t.after_reads) {
      sim.machine().faults().ec_silent = true;
    }
  });

  const FormRun r = run(sim, wire, form, pattern(kRegion, 5));

  expect_clean_stop(sim, r);
  EXPECT_TRUE(r.output.find(t.phase) != std::string::npos ||
              (t.or_else != nullptr && r.output.find(t.or_else) != std::string::npos))
      << r.output;
  if (t.after_reads == 0) {
    EXPECT_EQ(Bytes(sim.flash(), sim.flash() + kRegion), before) << "stopped before erasing";
  }
}

std::string silent_name(const ::testing::TestParamInfo<std::tuple<Form, SilentCase>>& info) {
  std::string name = form_name(std::get<0>(info.param));
  return name + "_after_" + std::to_string(std::get<1>(info.param).after_reads);
}

INSTANTIATE_TEST_SUITE_P(Windows, SilentEc,
                         ::testing::Combine(::testing::Values(Form::windows),
                                            ::testing::Values(kEntering, kErasing, kProgramming,
                                                              kVerifying, kLeaving)),
                         silent_name);
// The UEFI form goes on after a send that timed out; a busy poll, a verify
// read or a leaving byte that times out stops it.
INSTANTIATE_TEST_SUITE_P(Uefi, SilentEc,
                         ::testing::Combine(::testing::Values(Form::uefi),
                                            ::testing::Values(kEntering, kErasing, kProgramming,
                                                              kVerifying, kLeaving)),
                         silent_name);

// A verify that failed, then an EC that falls silent while the run leaves
// flash mode: the exit bytes did not all go out, so the run is a stop, not
// a plain verify failure (which has left flash mode); its state line still
// names the first difference.
class FailedVerifyThenSilent : public ::testing::TestWithParam<Form> {};

TEST_P(FailedVerifyThenSilent, IsAStop) {
  const Form form = GetParam();
  constexpr uint32_t kStuckAt = 0x100;
  sim::Faults faults;
  faults.stuck[0] = sim::StuckBits{kStuckAt, 0x01, true};
  faults.stuck_count = 1;
  SimHarness sim(answering_at_once(faults, 20'000));
  WireStream wire(sim, {0x206, 0x66});
  wire.keep_tokens(false);
  // The UEFI form stops its verify at the first difference, the Windows
  // form reads every byte.
  const uint32_t verify_end =
      kAck + kErasePolls + kProgramPolls + (form == Form::uefi ? kStuckAt + 1 : kRegion);
  uint32_t reads = 0;
  // The first command after the verify (the Windows form's 0x92, the UEFI
  // form's first exit byte) is the last byte the EC takes.
  wire.on_token([&](const WireToken& token) {
    if (token.kind == WireToken::Kind::read && token.port == 0x202) ++reads;
    if (token.kind == WireToken::Kind::write && token.port == 0x206 && reads == verify_end) {
      sim.machine().faults().ec_silent = true;
    }
  });
  Bytes image = pattern(kRegion);
  image[kStuckAt] &= 0xFE;

  const FormRun r = run(sim, wire, form, image);

  expect_clean_stop(sim, r);
  EXPECT_NE(r.output.find("while leaving flash mode"), std::string::npos) << r.output;
  const std::string program = form == Form::windows ? "trellictool" : "trellictool_uefi";
  EXPECT_NE(r.output.find(tests::texts::printed((program + ".state.differs").c_str(), kStuckAt)),
            std::string::npos)
      << r.output;
}

INSTANTIATE_TEST_SUITE_P(Forms, FailedVerifyThenSilent,
                         ::testing::Values(Form::windows, Form::uefi),
                         [](const auto& info) { return std::string(form_name(info.param)); });

}  // namespace
