// The follow-mode routines and handshakes byte by byte, on scripted ports,
// and what happens when a wait runs out.
#include "qvx/wire/follow_mode.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "qvx/wire/flash_entry.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"
#include "tests/support/recording_console.h"

namespace {

struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};

// Ports whose status reads come from a script (the last entry repeats) and
// whose data reads come from a queue.
class ScriptPorts final : public ec::Ports {
 public:
  std::deque<uint8_t> ec_status{0x00};
  std::deque<uint8_t> ec_data;
  std::deque<uint8_t> kbc_status{0x00};
  std::vector<PortAccess> log;

  uint8_t read(uint16_t port) override {
    uint8_t value = 0xFF;
    if (port == 0x66) value = next(ec_status);
    if (port == 0x64) value = next(kbc_status);
    if (port == 0x62 && !ec_data.empty()) {
      value = ec_data.front();
      ec_data.pop_front();
    }
    if (port == 0x60) value = 0x42;
    log.push_back({false, port, value});
    return value;
  }
  void write(uint16_t port, uint8_t value) override { log.push_back({true, port, value}); }

  std::vector<uint8_t> writes_to(uint16_t port) const {
    std::vector<uint8_t> out;
    for (const auto& a : log) {
      if (a.write && a.port == port) out.push_back(a.value);
    }
    return out;
  }

 private:
  static uint8_t next(std::deque<uint8_t>& script) {
    const uint8_t v = script.front();
    if (script.size() > 1) script.pop_front();
    return v;
  }
};

// Each reading of the time moves it on by a millisecond.
class StepClock final : public ec::Clock {
 public:
  uint64_t t = 0;
  void pause_us(uint32_t us) override { t += us; }
  uint64_t now_us() override { return t += 1000; }
};

struct Bench {
  explicit Bench(uint64_t wait_budget_us = qvx::QVX_WAIT_BUDGET_US)
      : env{ports, clock, console, files, memory, wait_budget_us} {}
  ScriptPorts ports;
  StepClock clock;
  tests::RecordingConsole console;
  tests::MemFiles files;
  tests::TestMemory memory;
  qvx::QvxEnv env;
};

constexpr PortAccess R(uint16_t port, uint8_t value) {
  return {false, port, value};
}
constexpr PortAccess W(uint16_t port, uint8_t value) {
  return {true, port, value};
}

TEST(FollowMode, SendSpiCmdPollsIbfBeforeTwiceBetweenAndAfter) {
  Bench b;
  qvx::send_spi_cmd(b.env, 0x9F);
  const std::vector<PortAccess> expected = {R(0x66, 0), W(0x66, 0x02), R(0x66, 0),
                                            R(0x66, 0), W(0x66, 0x9F), R(0x66, 0)};
  EXPECT_EQ(b.ports.log, expected);
}

TEST(FollowMode, EnterFlashCommandIsHeldBackWhileAByteWaits) {
  Bench b;
  b.ports.ec_status = {0x01};  // IBF clear, but a byte waits on 0x62
  EXPECT_FALSE(qvx::send_enter_flash_cmd(b.env));
  EXPECT_EQ(b.ports.log, (std::vector<PortAccess>{R(0x66, 1)})) << "no write, 0x62 not read";
  EXPECT_TRUE(b.env.channel.stopped());
  EXPECT_EQ(b.env.timed_out_on(), qvx::QvxWait::ec_stale_output);

  Bench idle;
  EXPECT_TRUE(qvx::send_enter_flash_cmd(idle.env));
  EXPECT_EQ(idle.ports.log, (std::vector<PortAccess>{R(0x66, 0), W(0x66, 0xDC), R(0x66, 0)}));
  EXPECT_FALSE(idle.env.channel.stopped());
}

TEST(FollowMode, EachRoutineWritesItsCommandBytes) {
  struct Case {
    const char* name;
    std::function<void(qvx::QvxEnv&)> call;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"enter", [](qvx::QvxEnv& e) { qvx::enter_follow_mode(e); }, {0x01}},
      {"exit", [](qvx::QvxEnv& e) { qvx::exit_follow_mode(e); }, {0x05}},
      {"data", [](qvx::QvxEnv& e) { qvx::send_spi_data(e, 0xA5); }, {0x03, 0xA5}},
      {"address",
       [](qvx::QvxEnv& e) { qvx::send_spi_address(e, 0x01, 0x7F, 0x00); },
       {0x03, 0x01, 0x03, 0x7F, 0x03, 0x00}},
      {"read", [](qvx::QvxEnv& e) { qvx::read_spi_byte(e); }, {0x04}},
  };
  for (const Case& c : cases) {
    Bench b;
    b.ports.ec_status = {0x01};  // IBF clear, OBF set
    c.call(b.env);
    EXPECT_EQ(b.ports.writes_to(0x66), c.bytes) << c.name;
    EXPECT_FALSE(b.env.channel.stopped()) << c.name;
  }
}

TEST(FollowMode, ReadSpiByteWaitsForObfBeforeReadingData) {
  Bench b;
  // IBF clear for the command, then OBF clear twice before the byte shows.
  b.ports.ec_status = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  b.ports.ec_data = {0xC2};
  EXPECT_EQ(qvx::read_spi_byte(b.env), 0xC2);
  const std::vector<PortAccess> expected = {R(0x66, 0), W(0x66, 0x04), R(0x66, 0), R(0x66, 0),
                                            R(0x66, 0), R(0x66, 0),    R(0x66, 1), R(0x62, 0xC2)};
  EXPECT_EQ(b.ports.log, expected);
}

TEST(FollowMode, WaitSpiReadyReadsWhileBusyInOneTransaction) {
  struct Case {
    std::deque<uint8_t> status;
    size_t reads;
  };
  const Case cases[] = {{{0x03, 0x03, 0x02}, 3}, {{0x02}, 1}, {{0x00}, 1}, {{0x01, 0x00}, 2}};
  for (const Case& c : cases) {
    Bench b;
    b.ports.ec_status = {0x01};
    b.ports.ec_data = c.status;
    qvx::wait_spi_ready(b.env);
    std::vector<uint8_t> expected = {0x01, 0x02, 0x05};
    for (size_t i = 0; i < c.reads; ++i) expected.push_back(0x04);
    expected.push_back(0x05);
    EXPECT_EQ(b.ports.writes_to(0x66), expected) << c.reads;
    EXPECT_TRUE(b.ports.ec_data.empty());
  }
}

TEST(FollowMode, KbcCommandDrainsPendingBytesFirst) {
  Bench b;
  b.ports.kbc_status = {0x01, 0x01, 0x00};  // two bytes pending, then free
  qvx::send_kbc_cmd(b.env, 0xAD);
  const std::vector<PortAccess> expected = {R(0x64, 1), R(0x60, 0x42), R(0x64, 1),    R(0x60, 0x42),
                                            R(0x64, 0), R(0x64, 0),    W(0x64, 0xAD), R(0x64, 0)};
  EXPECT_EQ(b.ports.log, expected);
}

TEST(FollowMode, EcCommandWriteDoesNotLookAtObf) {
  Bench b;
  b.ports.ec_status = {0x01};  // a byte waits; the command goes out anyway
  qvx::send_ec_cmd(b.env, 0xDC);
  const std::vector<PortAccess> expected = {R(0x66, 1), W(0x66, 0xDC), R(0x66, 1)};
  EXPECT_EQ(b.ports.log, expected);
}

TEST(FollowModeTimeout, AStuckWaitStopsEveryLaterRoutine) {
  struct Case {
    const char* name;
    std::deque<uint8_t> ec_status;
    std::deque<uint8_t> kbc_status;
    std::function<void(qvx::QvxEnv&)> call;
    qvx::QvxWait what;
  };
  const Case cases[] = {
      {"ibf",
       {0x02},
       {0x00},
       [](qvx::QvxEnv& e) { qvx::enter_follow_mode(e); },
       qvx::QvxWait::ec_input},
      {"obf",
       {0x00},
       {0x00},
       [](qvx::QvxEnv& e) { qvx::read_ec_data(e); },
       qvx::QvxWait::ec_output},
      {"busy",
       {0x01},
       {0x00},
       [](qvx::QvxEnv& e) { qvx::wait_spi_ready(e); },
       qvx::QvxWait::flash_busy},
      {"kbc ibf",
       {0x00},
       {0x02},
       [](qvx::QvxEnv& e) { qvx::send_kbc_cmd(e, 0xAD); },
       qvx::QvxWait::kbc_input},
      {"kbc obf",
       {0x00},
       {0x01},
       [](qvx::QvxEnv& e) { qvx::send_kbc_cmd(e, 0xAD); },
       qvx::QvxWait::kbc_output},
  };
  for (const Case& c : cases) {
    Bench b;
    b.ports.ec_status = c.ec_status;
    b.ports.kbc_status = c.kbc_status;
    b.ports.ec_data = std::deque<uint8_t>(20000, 0x01);  // busy for ever
    c.call(b.env);
    ASSERT_TRUE(b.env.channel.stopped()) << c.name;
    EXPECT_EQ(b.env.timed_out_on(), c.what) << c.name;
    // The budget is time on the clock: 10 s at a millisecond per look.
    EXPECT_GE(b.clock.t, qvx::QVX_WAIT_BUDGET_US) << c.name;
    EXPECT_LT(b.clock.t, qvx::QVX_WAIT_BUDGET_US * 2) << c.name;

    const size_t accesses = b.ports.log.size();
    qvx::enter_follow_mode(b.env);
    qvx::send_spi_cmd(b.env, 0x06);
    EXPECT_EQ(qvx::read_spi_byte(b.env), 0xFF);
    qvx::wait_spi_ready(b.env);
    qvx::send_kbc_cmd(b.env, 0xAE);
    EXPECT_EQ(b.ports.log.size(), accesses) << c.name << ": a port was touched after the time-out";
  }
}

TEST(FollowModeTimeout, ALateAnswerAtTheDeadlineStillCounts) {
  Bench b(3000);  // three looks at the clock
  b.ports.ec_status = {0x02, 0x02, 0x02, 0x00};
  EXPECT_TRUE(qvx::wait_ec_input_free(b.env));
  EXPECT_FALSE(b.env.channel.stopped());
}

TEST(FollowModeTimeout, ReportNamesWhatDidNotAnswerAndLeavingTriesTheExitCommand) {
  Bench b;
  b.ports.ec_status = {0x00, 0x00, 0x00, 0x01};
  b.ports.ec_data = std::deque<uint8_t>(20000, 0x03);
  ec::FlashModeScope flash(b.env.channel, b.env.console, qvx::QVX_LEAVE);
  flash.reached(ec::FlashEntry::unconfirmed);
  qvx::wait_spi_ready(b.env);
  ASSERT_TRUE(b.env.channel.stopped());

  b.ports.log.clear();
  qvx::RunOptions no_keyboard;
  no_keyboard.k = true;
  EXPECT_EQ(qvx::stop_run(b.env, no_keyboard, flash), 1);
  EXPECT_NE(b.console.output().find(tests::stop_line("time_out", "flash_busy")), std::string::npos)
      << b.console.output();
  EXPECT_EQ(b.ports.writes_to(0x66), std::vector<uint8_t>{0xFC});
  EXPECT_TRUE(b.env.channel.stopped());
  EXPECT_EQ(b.env.timed_out_on(), qvx::QvxWait::flash_busy);
}

TEST(FollowModeTimeout, ExitCommandThatCannotGoOutIsReportedToo) {
  Bench b;
  b.ports.ec_status = {0x02};
  ec::FlashModeScope flash(b.env.channel, b.env.console, qvx::QVX_LEAVE);
  flash.reached(ec::FlashEntry::unconfirmed);
  qvx::enter_follow_mode(b.env);
  ASSERT_TRUE(b.env.channel.stopped());
  b.console.clear_events();
  qvx::RunOptions no_keyboard;
  no_keyboard.k = true;
  qvx::stop_run(b.env, no_keyboard, flash);
  EXPECT_TRUE(b.ports.writes_to(0x66).empty());
  EXPECT_NE(b.console.output().find(tests::texts::printed("qvx.stop.flash_mode_not_left", 0xFC)),
            std::string::npos)
      << b.console.output();
}

}  // namespace
