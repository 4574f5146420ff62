// Leaving flash mode after a stop: what goes out for each depth of entry,
// once only, each byte with a bound of its own, on the fake EC.
#include "ec/flash_mode_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_ec.h"
#include "tests/support/recording_console.h"
#include "trellictool/run_form.h"
#include "trellictool_uefi/run_form.h"

namespace {

using ec::FlashEntry;
using Bytes = std::vector<uint8_t>;
using Pauses = std::vector<uint32_t>;

// A program that leaves with 0xFC alone from either depth and tells each
// byte the EC did not take (qvx's shape).
constexpr ec::LeavePolicy kToldLeave{
    {{ec::EC_CMD_EXIT_FLASH}, 1, 0},
    {{ec::EC_CMD_EXIT_FLASH}, 1, 0},
    "not left (0x%02X)\n",
};

// Sixteen status reads per wait, stopping at the first that runs out.
constexpr ec::ChannelPolicy kShortWaits{{16, 0}, true, true, ec::WaitShape::first_read_free};

struct ScopeBench {
  explicit ScopeBench(const ec::LeavePolicy& policy)
      : ports(&clock),
        channel(ports, clock, tests::kFlashPosition, kShortWaits),
        scope(channel, console, policy) {}
  tests::FakeClock clock;
  tests::FakeEcPorts ports;
  tests::RecordingConsole console;
  ec::EcChannel channel;
  ec::FlashModeScope scope;
};

TEST(FlashModeScope, LeavesAsFarAsTheEntryGotAndOnlyOnce) {
  struct Case {
    const char* name;
    const ec::LeavePolicy* policy;
    FlashEntry reached;
    bool left_cleanly;
    Bytes bytes;
    Pauses pauses;
  };
  const Bytes follow_and_exit{0x01, 0x05, 0xFC};
  const ec::LeavePolicy* windows = &trellictool::RUN_FORM.leave;
  const ec::LeavePolicy* uefi = &trellictool_uefi::RUN_FORM.leave;
  const Case cases[] = {
      {"windows: entered", windows, FlashEntry::entered, false, follow_and_exit, {200'000}},
      {"windows: unconfirmed", windows, FlashEntry::unconfirmed, false, {0xFC}, {}},
      {"windows: not sent", windows, FlashEntry::not_sent, false, {}, {}},
      {"windows: entered, left", windows, FlashEntry::entered, true, {}, {}},
      {"windows: unconfirmed, left", windows, FlashEntry::unconfirmed, true, {}, {}},
      {"uefi: entered", uefi, FlashEntry::entered, false, follow_and_exit, {200'000}},
      {"uefi: unconfirmed", uefi, FlashEntry::unconfirmed, false, {0xFC}, {}},
      {"uefi: not sent", uefi, FlashEntry::not_sent, false, {}, {}},
      {"uefi: entered, left", uefi, FlashEntry::entered, true, {}, {}},
      {"told: entered", &kToldLeave, FlashEntry::entered, false, {0xFC}, {}},
      {"told: unconfirmed", &kToldLeave, FlashEntry::unconfirmed, false, {0xFC}, {}},
      {"told: not sent", &kToldLeave, FlashEntry::not_sent, false, {}, {}},
      {"told: entered, left", &kToldLeave, FlashEntry::entered, true, {}, {}},
  };
  for (const Case& c : cases) {
    ScopeBench b(*c.policy);
    b.scope.reached(c.reached);
    if (c.left_cleanly) b.scope.left();
    b.channel.stop();  // as after the time-out that stopped the run
    // What went out is the check below, not what leave() made of it.
    (void)b.scope.leave();
    (void)b.scope.leave();  // a second stop path, or the end of the scope
    EXPECT_EQ(b.ports.commands, c.bytes) << c.name;
    EXPECT_EQ(b.clock.pauses, c.pauses) << c.name;
    EXPECT_TRUE(b.channel.stopped()) << c.name << ": the run stays stopped";
    EXPECT_EQ(b.console.output(), "") << c.name << ": every byte went out";
  }
}

TEST(FlashModeScope, TheEndOfTheScopeLeavesForAPathThatForgot) {
  tests::FakeClock clock;
  tests::FakeEcPorts ports(&clock);
  tests::RecordingConsole console;
  ec::EcChannel channel(ports, clock, tests::kFlashPosition, kShortWaits);
  {
    ec::FlashModeScope scope(channel, console, trellictool_uefi::RUN_FORM.leave);
    scope.reached(FlashEntry::entered);
  }
  EXPECT_EQ(ports.commands, (Bytes{0x01, 0x05, 0xFC}));
  EXPECT_EQ(clock.pauses, Pauses{200'000});
}

// An EC that takes no byte: each exit byte still gets a wait of its own
// (one OBF look, then sixteen IBF reads), the pause still follows, and
// only a policy that tells says so, once per byte.
TEST(FlashModeScope, EachByteIsBoundedOnItsOwnWhenTheEcTakesNone) {
  struct Case {
    const ec::LeavePolicy* policy;
    size_t status_reads;
    Pauses pauses;
    std::string told;
  };
  for (const Case& c : {Case{&trellictool::RUN_FORM.leave, 3 * 17, {200'000}, ""},
                        Case{&trellictool_uefi::RUN_FORM.leave, 3 * 17, {200'000}, ""},
                        Case{&kToldLeave, 17, {}, "not left (0xFC)\n"}}) {
    ScopeBench b(*c.policy);
    b.ports.status_override_ = ec::IBF;
    b.scope.reached(FlashEntry::entered);
    EXPECT_FALSE(b.scope.leave()) << "no byte went out";
    EXPECT_TRUE(b.ports.writes().empty());
    EXPECT_EQ(b.ports.status_reads(), c.status_reads);
    EXPECT_EQ(b.clock.pauses, c.pauses);
    EXPECT_EQ(b.console.output(), c.told);
    EXPECT_TRUE(b.channel.stopped());
  }
}

}  // namespace
