// Flash runs that must stop: a check that fails, a wait that runs out, an
// image that cannot be loaded or is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvx/modes/flash_mode.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"
#include "tests/support/wire_stream.h"

namespace {

using qvx::RunOptions;
using tests::has;
using tests::K;
using tests::QvxSim;
using tests::run_flash;
using tests::stop_line;
using tests::text_head;
using tests::trimmed;
using tests::texts::printed;
using tests::texts::raw;

sim::Options with_stuck(const char* preset, uint32_t address, uint8_t mask, bool will_not_program) {
  auto machine = tests::machine_with(preset);
  machine.faults.stuck[0] = {address, mask, will_not_program};
  machine.faults.stuck_count = 1;
  return machine;
}

TEST(FlashFailure, AByteThatWillNotEraseStopsBeforeProgramming) {
  QvxSim q(with_stuck("ef-dual-status", 0, 0x01, false));
  EXPECT_EQ(run_flash(q, tests::make_image(64 * K)), 1) << "the run did not do its job";
  const std::string out = q.console.output();
  EXPECT_TRUE(has(out, raw("qvx.flash.erase_verify") + printed("qvx.flash.erase_verify_fail", 0L)))
      << out;
  EXPECT_FALSE(has(out, raw("qvx.flash.program"))) << out;
  EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFE}));
  EXPECT_EQ(q.kbc_commands(), std::vector<uint8_t>{0xAD});  // 0xAE is left out
  EXPECT_FALSE(q.sim.machine().flash_mode());
  EXPECT_EQ(q.memory.live, 0);
  EXPECT_TRUE(q.sim.no_violations());
}

TEST(FlashFailure, FirstByteOfBlockOneDiffersAtImagePosition10000) {
  QvxSim q(with_stuck("ef-dual-status", 0x10000, 0x01, true));
  auto image = tests::make_image(128 * K);
  image[0x10000] = 0x00;
  RunOptions options;
  options.j = true;
  EXPECT_EQ(run_flash(q, image, options), 1);
  const std::string out = q.console.output();
  EXPECT_TRUE(has(out, raw("qvx.flash.verify") +
                           printed("qvx.flash.verify_difference", 0x10000L, 0, 1) +
                           raw("qvx.flash.verify_fail")))
      << out;
  EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
  EXPECT_TRUE(q.sim.no_violations());
}

TEST(FlashFailure, FailedVerifyInBlockOneOfThreeLeavesBlockTwoUntouched) {
  QvxSim q(with_stuck("ef-dual-status", 0x10000 + 0x123, 0x80, true));
  auto image = tests::make_image(192 * K);
  image[0x10123] = 0x00;
  EXPECT_EQ(run_flash(q, image), 1);
  const auto flash = q.flash();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 64 * K, flash.begin()));
  EXPECT_TRUE(std::equal(q.initial.begin() + 128 * K, q.initial.end(), flash.begin() + 128 * K));
  for (const sim::Event& e : q.sim.recorder().events_of(sim::EventKind::kSpiTransaction)) {
    if (e.b & sim::kSpiAddressValid) {
      EXPECT_LT(e.address, 0x20000u) << "block 2 was touched";
    }
  }
  EXPECT_TRUE(has(q.console.output(), printed("qvx.flash.verify_difference", 0x10123L, 0, 0x80) +
                                          raw("qvx.flash.verify_fail")));
  EXPECT_FALSE(has(q.console.output(), trimmed(printed("qvx.flash.block_number", 2))));
  EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFE}));
  EXPECT_EQ(q.kbc_commands(), std::vector<uint8_t>{0xAD});
  EXPECT_TRUE(q.sim.no_violations());
}

// A stop never resets the EC, whatever /j says: its flash may be half
// written. The keyboard is enabled again unless /k.
TEST(FlashFailure, StuckBusyBitTimesOutLeavesFlashModeAndFails) {
  struct Case {
    bool j;
    bool k;
    std::vector<uint8_t> kbc;
  };
  for (const Case& c :
       {Case{false, false, {0xAD, 0xAE}}, Case{true, false, {0xAD, 0xAE}}, Case{false, true, {}}}) {
    SCOPED_TRACE(std::string(c.j ? "/j" : "") + (c.k ? "/k" : ""));
    auto machine = tests::machine_with("c8-plain");
    machine.faults.stuck_busy = true;
    machine.config.access_ns = 100'000;  // keeps the 10 s bound to few accesses
    QvxSim q(machine);
    RunOptions options;
    options.j = c.j;
    options.k = c.k;
    EXPECT_EQ(run_flash(q, tests::make_image(64 * K), options), 1);
    const std::string out = q.console.output();
    EXPECT_TRUE(has(out, stop_line("time_out", "flash_busy"))) << out;
    // No outcome line of any step.
    for (const char* outcome : {"erase_ok", "erase_verify_fail", "erase_verify_ok", "program_ok",
                                "verify_fail", "verify_ok", "test_ok"}) {
      EXPECT_FALSE(has(out, text_head(std::string("qvx.flash.") + outcome))) << outcome << out;
    }
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    EXPECT_EQ(q.kbc_commands(), c.kbc);
    EXPECT_EQ(q.sim.machine().ec().resets(), 0u);
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
  }
}

TEST(FlashFailure, SilentEcTimesOutWithoutClaimingFlashMode) {
  auto machine = tests::machine_with("c8-plain");
  machine.faults.ec_silent = true;
  machine.config.access_ns = 100'000;
  QvxSim q(machine);
  RunOptions options;
  options.k = true;  // the keyboard controller goes silent with the EC
  EXPECT_EQ(run_flash(q, tests::make_image(4 * K), options), 1);
  const std::string out = q.console.output();
  EXPECT_TRUE(has(out, stop_line("time_out", "ec_input"))) << out;
  EXPECT_TRUE(has(out, printed("qvx.stop.flash_mode_not_left", 0xFC))) << out;
  EXPECT_FALSE(has(out, text_head("qvx.entry.ack_ok"))) << out;
  EXPECT_FALSE(has(out, text_head("qvx.entry.ack_fail"))) << out;
  EXPECT_EQ(q.flash(), q.initial);
}

// An EC that never acknowledges 0xDC has not entered flash mode: it is
// left with 0xFC (no reset), the keyboard is enabled again, nothing erased.
TEST(FlashFailure, MissingAcknowledgementLeavesWithoutResetAndEnablesTheKeyboard) {
  for (const bool k : {false, true}) {
    SCOPED_TRACE(k ? "/k" : "");
    auto machine = tests::machine_with("c8-plain");
    machine.faults.ack = sim::AckFault::kMissing;
    machine.config.access_ns = 100'000;
    QvxSim q(machine);
    RunOptions options;
    options.k = k;
    EXPECT_EQ(run_flash(q, tests::make_image(4 * K), options), 1);
    const std::string out = q.console.output();
    EXPECT_TRUE(has(out, stop_line("time_out", "ec_output"))) << out;
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    const std::vector<uint8_t> kbc = k ? std::vector<uint8_t>{} : std::vector<uint8_t>{0xAD, 0xAE};
    EXPECT_EQ(q.kbc_commands(), kbc);
    EXPECT_EQ(q.sim.machine().ec().resets(), 0u);
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_TRUE(q.sim.no_violations()) << q.sim.recorder().violations_text();
  }
}

// A wrong answer to 0xDC may be a stray byte with the real 0x33 queued
// behind it, so every byte read after it would be the one before (the
// identification, the erase check): the run stops before anything is
// erased, leaves flash mode without a reset and gives the keyboard back.
TEST(FlashFailure, AWrongAcknowledgementStopsBeforeTheFirstErase) {
  struct Case {
    const char* name;
    void (*fault)(sim::Faults&);
    uint8_t answer;
    RunOptions options;
  };
  const Case cases[] = {
      {"wrong answer", [](sim::Faults& f) { f.ack = sim::AckFault::kWrong; }, 0x55, {}},
      {"stray byte first", [](sim::Faults& f) { f.ack_noise = 1; }, 0xA5, {}},
      {"stray byte first, /j", [](sim::Faults& f) { f.ack_noise = 1; }, 0xA5, {.j = true}},
      {"stray byte first, /k", [](sim::Faults& f) { f.ack_noise = 1; }, 0xA5, {.k = true}},
      {"stray byte first, /BK", [](sim::Faults& f) { f.ack_noise = 1; }, 0xA5, {.bk = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = tests::machine_with("ef-dual-status");
    c.fault(machine.faults);
    QvxSim q(machine);
    EXPECT_EQ(run_flash(q, tests::make_image(4 * K), c.options), 1);
    const std::string out = q.console.output();
    const std::string line = printed("qvx.entry.wrong_ack_fail", c.answer, 0x33,
                                     raw("qvx.entry.nothing_erased").c_str());
    const std::string state =
        printed("qvx.state.line", raw("qvx.state.earlier_mode").c_str(),
                raw("qvx.state.earlier_flash").c_str(), raw("qvx.state.earlier_left").c_str());
    // "EC ACK Fail.", the answer and what it kept, the state; nothing else.
    EXPECT_TRUE(has(out, raw("qvx.entry.ack_fail") + line + state)) << out;
    EXPECT_EQ(out.find(state) + state.size(), out.size()) << out;
    EXPECT_FALSE(has(out, raw("qvx.identify.id_start"))) << out;
    EXPECT_TRUE(q.spi_opcodes().empty());
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    const std::vector<uint8_t> kbc =
        c.options.k ? std::vector<uint8_t>{} : std::vector<uint8_t>{0xAD, 0xAE};
    EXPECT_EQ(q.kbc_commands(), kbc);
    EXPECT_EQ(q.sim.machine().ec().resets(), 0u);
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_TRUE(q.sim.no_violations()) << q.sim.recorder().violations_text();
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
    const ec::RunResult& r = q.env.result;
    EXPECT_EQ(r.outcome, ec::RunOutcome::refused);
    EXPECT_EQ(r.reason, trimmed(line));
    EXPECT_TRUE(r.state.left);
    EXPECT_FALSE(r.state.flash_changed());
  }
}

// A byte already waiting on port 0x62 would be read as the answer to 0xDC
// (a waiting 0x33 as an acknowledgement): 0xDC is held back and the run
// stops before flash mode, the keyboard enabled again.
TEST(FlashFailure, AByteAlreadyWaitingStopsBeforeFlashMode) {
  for (const uint8_t stale : {uint8_t{0x33}, uint8_t{0x5A}}) {
    SCOPED_TRACE(static_cast<int>(stale));
    auto machine = tests::machine_with("c8-plain");
    machine.faults.stale_byte = true;
    machine.faults.stale_value = stale;
    QvxSim q(machine);
    EXPECT_EQ(run_flash(q, tests::make_image(4 * K)), 1);
    const std::string out = q.console.output();
    EXPECT_TRUE(has(out, stop_line("stopped", "ec_stale_output"))) << out;
    EXPECT_FALSE(has(out, text_head("qvx.entry.ack_ok"))) << out;
    EXPECT_FALSE(has(out, text_head("qvx.entry.ack_fail"))) << out;
    EXPECT_TRUE(q.ec_commands().empty());
    EXPECT_EQ(q.kbc_commands(), (std::vector<uint8_t>{0xAD, 0xAE}));
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_TRUE(q.sim.no_violations()) << q.sim.recorder().violations_text();
  }
}

TEST(FlashFailure, SilentKeyboardControllerStopsBeforeFlashMode) {
  auto machine = tests::machine_with("c8-plain");
  machine.faults.ec_silent = true;
  machine.config.access_ns = 100'000;
  QvxSim q(machine);
  EXPECT_EQ(run_flash(q, tests::make_image(4 * K)), 1);
  const std::string out = q.console.output();
  EXPECT_TRUE(has(out, stop_line("time_out", "kbc_input"))) << out;
  EXPECT_FALSE(has(out, text_head("qvx.entry.send_ec_dc"))) << out;
  // 0xDC never went out, so no exit was tried.
  EXPECT_FALSE(has(out, text_head("qvx.stop.flash_mode_not_left"))) << out;
  EXPECT_TRUE(q.ec_commands().empty());
}

// The keyboard controller stops taking bytes when the 0xAE of a complete
// run's way out is written, so that 0xAE's wait runs out; it either stays
// silent or answers again after the time-out. Either way 0xAE goes out once,
// one time-out line tells it, and the run fails.
TEST(FlashFailure, KeyboardEnableThatRunsOutAfterTheExitIsToldOnce) {
  for (const bool answers_again : {false, true}) {
    SCOPED_TRACE(answers_again ? "answers again" : "stays silent");
    auto machine = tests::machine_with("c8-plain");
    machine.config.access_ns = 100'000;  // the 10 s bound in 100,000 reads
    QvxSim q(machine);
    tests::WireStream wire(q.sim, {0x66, 0x64});
    wire.keep_tokens(false);
    qvx::QvxEnv env(q.sim.ports(), wire.clock(), q.console, q.files, q.memory);
    env.chip_id = 0x8528;
    std::vector<uint8_t> kbc_writes;
    uint32_t reads_since = 0;
    wire.on_token([&](const tests::WireToken& token) {
      if (token.kind == tests::WireToken::Kind::write && token.port == 0x64) {
        kbc_writes.push_back(token.value);
        if (token.value == 0xAE) q.sim.machine().faults().ec_silent = true;
      }
      if (answers_again && token.kind == tests::WireToken::Kind::status && token.port == 0x64 &&
          !kbc_writes.empty() && kbc_writes.back() == 0xAE && ++reads_since == 100'001) {
        q.sim.machine().faults().ec_silent = false;
      }
    });

    EXPECT_EQ(tests::run_flash(q, env, tests::make_image(4 * K), RunOptions{}), 1);

    EXPECT_EQ(kbc_writes, (std::vector<uint8_t>{0xAD, 0xAE}));
    const std::string out = q.console.output();
    const std::string line = stop_line("time_out", "kbc_input");
    ASSERT_TRUE(has(out, line)) << out;
    // Only the state line follows it: the image was verified and flash mode
    // left, so it is in place.
    const std::string after = out.substr(out.find(line) + line.size());
    EXPECT_EQ(after,
              printed("qvx.state.line", raw("qvx.state.left").c_str(),
                      raw("qvx.state.verified").c_str(), raw("qvx.state.image_placed").c_str()));
    const std::string time_out = raw("qvx.stop.time_out");
    EXPECT_EQ(out.find(time_out), out.rfind(time_out)) << out;
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFE}));
  }
}

TEST(FlashFailure, ImageProblemsStopBeforeAnyPortAccess) {
  struct Case {
    const char* name;
    size_t length;
    int32_t size_k;
    bool mn;
    bool no_file;
    bool fail_alloc;
    bool short_read;
    std::string message;
  };
  const Case cases[] = {
      {"no file", 64 * K, 0, false, true, false, false, raw("qvx.image.open_fail")},
      {"size differs", 64 * K, 60, false, false, false, false, raw("qvx.image.size_mismatch")},
      {"/Mn with 64K", 64 * K, 0, true, false, false, false, raw("qvx.image.mn_boot_block")},
      {"/Mn with 128K", 128 * K, 128, true, false, false, false, raw("qvx.image.mn_boot_block")},
      {"no memory", 64 * K, 64, false, false, true, false,
       printed("qvx.image.no_memory", static_cast<long>(64 * K))},
      {"short read", 64 * K, 64, false, false, false, true, raw("qvx.image.read_fail")},
      {"beyond 16 MB", 16 * 1024 * K + 1, 0, false, false, false, false,
       raw("qvx.image.too_large")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with("ef-dual-status"));
    if (!c.no_file) q.files.files["ec.bin"] = std::vector<uint8_t>(c.length, 0x11);
    q.memory.fail = c.fail_alloc;
    q.files.short_read = c.short_read;
    RunOptions options;
    options.image_path = "ec.bin";
    options.image_given = true;
    options.size_k = c.size_k;
    options.mn = c.mn;
    EXPECT_EQ(qvx::flash_mode(q.env, options), 1);
    EXPECT_TRUE(has(q.console.output(), c.message)) << q.console.output();
    EXPECT_EQ(q.sim.machine().access_count(), 0u);
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
  }
}

TEST(FlashFailure, SizeRulesThatPass) {
  struct Case {
    size_t length;
    int32_t size_k;
  };
  for (const Case c : {Case{65000, 64}, Case{4 * K, 0}, Case{4 * K, 4}}) {
    SCOPED_TRACE(c.length);
    QvxSim q(tests::machine_with("ef-dual-status"));
    const auto image = tests::make_image(c.length);
    q.files.files["ec.bin"] = image;
    RunOptions options;
    options.image_path = "ec.bin";
    options.size_k = c.size_k;
    EXPECT_EQ(qvx::flash_mode(q.env, options), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), q.sim.flash()));
    EXPECT_FALSE(has(q.console.output(), text_head("qvx.image.size_mismatch")));
  }
}

}  // namespace
