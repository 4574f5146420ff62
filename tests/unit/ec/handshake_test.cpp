// The EC channel handshake in its two forms: exact traffic and bounds.
#include <gtest/gtest.h>

#include "ec/handshake.h"
#include "fake_ec.h"
#include "trellictool/run_form.h"
#include "trellictool_uefi/run_form.h"

namespace {

using tests::Access;
using tests::FakeClock;
using tests::FakeEcPorts;
using tests::R;
using tests::W;

using tests::kFlashPosition;

TEST(Handshake, SendWaitsOnStatusThenWritesTheCommandPort) {
  FakeClock clock;
  FakeEcPorts ports(&clock);
  ec::EcChannel channel(ports, clock, kFlashPosition, trellictool::RUN_FORM.channel);
  EXPECT_EQ(ec::ec_send_command(channel, 0xDC), ec::EFI_SUCCESS);
  const std::vector<Access> expected = {R(0x206, 0), R(0x206, 0), W(0x206, 0xDC), R(0x206, 0)};
  EXPECT_EQ(ports.log, expected);
}

TEST(Handshake, ReadNeverTouchesTheDataPortBeforeObf) {
  FakeClock clock;
  FakeEcPorts ports(&clock);
  ports.answers = {0x33};
  ec::EcChannel channel(ports, clock, kFlashPosition, trellictool_uefi::RUN_FORM.channel);
  ASSERT_EQ(ec::ec_send_command(channel, 0xDC), ec::EFI_SUCCESS);
  ports.log.clear();
  uint8_t byte = 0;
  EXPECT_EQ(ec::ec_read_data(channel, byte), ec::EFI_SUCCESS);
  EXPECT_EQ(byte, 0x33);
  const std::vector<Access> expected = {R(0x206, 0x01), R(0x202, 0x33)};
  EXPECT_EQ(ports.log, expected);
}

// The UEFI form: each wait gives up after exactly 65,536 status reads.
struct UefiWaitCase {
  const char* name;
  int status;           // what the status port shows forever
  // A send waits on OBF first and IBF second. With status 0x02 the first wait passes in one read
  // and the second uses up 65,536, which gives 0x10001; with 0x01 the first wait already fails and
  // the second is not begun.
  size_t status_reads;  // reads until the time-out
  bool send;            // ec_send_command, else ec_read_data
};

TEST(Handshake, UefiWaitsGiveUpAfter65536ReadsAndWriteNothing) {
  for (const UefiWaitCase& t : {
           UefiWaitCase{"OBF never clears", 0x01, 0x10000, true},
           UefiWaitCase{"IBF never clears", 0x02, 0x10001, true},
           UefiWaitCase{"OBF never sets", 0x00, 0x10000, false},
       }) {
    SCOPED_TRACE(t.name);
    FakeClock clock;
    FakeEcPorts ports(&clock);
    ports.status_override_ = t.status;
    ec::EcChannel channel(ports, clock, kFlashPosition, trellictool_uefi::RUN_FORM.channel);
    uint8_t byte = 0x77;
    const ec::EfiStatus status =
        t.send ? ec::ec_send_command(channel, 0xDC) : ec::ec_read_data(channel, byte);
    EXPECT_EQ(status, ec::EFI_TIMEOUT);
    EXPECT_EQ(ports.status_reads(), t.status_reads);
    EXPECT_EQ(ports.status_reads(), ports.log.size())
        << "only status reads, no write, no data read";
    EXPECT_EQ(byte, 0x77);
    EXPECT_FALSE(channel.stopped()) << "the UEFI channel goes on";
  }
}

TEST(Handshake, UefiWaitIbfClearAlone) {
  FakeClock clock;
  FakeEcPorts ports(&clock);
  ports.status_override_ = 0x03;
  ec::EcChannel channel(ports, clock, kFlashPosition, trellictool_uefi::RUN_FORM.channel);
  EXPECT_EQ(ec::wait_ibf_clear(channel), ec::EFI_TIMEOUT);
  EXPECT_EQ(ports.log.size(), 0x10000u);
  ports.status_override_ = 0x01;  // IBF clear, OBF set: only IBF matters here
  EXPECT_EQ(ec::wait_ibf_clear(channel), ec::EFI_SUCCESS);
}

TEST(Handshake, WindowsWaitLastsAtLeastOneSecondThenStopsTheChannel) {
  FakeClock clock;
  FakeEcPorts ports(&clock);
  ports.status_override_ = 0x01;  // a stale byte that nobody drains
  ec::EcChannel channel(ports, clock, kFlashPosition, trellictool::RUN_FORM.channel);
  EXPECT_EQ(ec::ec_send_command(channel, 0xDC), ec::EFI_TIMEOUT);
  EXPECT_GE(clock.now_us(), 1'000'000u);
  EXPECT_LT(clock.now_us(), 1'100'000u);
  EXPECT_EQ(ports.writes().size(), 0u);
  EXPECT_TRUE(channel.stopped());
  const ec::WaitFailure& failure = channel.last_failure();
  EXPECT_TRUE(failure.happened);
  EXPECT_EQ(failure.port, 0x206);
  EXPECT_STREQ(failure.bit_name(), "OBF");
  EXPECT_FALSE(failure.wanted_set);

  // Stopped: nothing more goes on the wire until the run resumes it.
  const size_t before = ports.log.size();
  uint8_t byte = 0;
  EXPECT_EQ(ec::ec_send_command(channel, 0x01), ec::EFI_ABORTED);
  EXPECT_EQ(ec::ec_read_data(channel, byte), ec::EFI_ABORTED);
  EXPECT_EQ(ports.log.size(), before);
  channel.resume();
  ports.status_override_ = -1;
  EXPECT_EQ(ec::ec_send_command(channel, 0xFC), ec::EFI_SUCCESS);
  EXPECT_EQ(ports.commands, std::vector<uint8_t>{0xFC});
}

TEST(Handshake, ChannelFollowsThePortVariables) {
  FakeClock clock;
  FakeEcPorts ports(&clock);
  ec::ChannelPorts variables;  // 0x62/0x66/0x66 at start
  EXPECT_EQ(variables.data, 0x62u);
  EXPECT_EQ(variables.command, 0x66u);
  EXPECT_EQ(variables.status, 0x66u);
  ec::EcChannel channel(ports, clock, variables, trellictool_uefi::RUN_FORM.channel);
  ec::set_flash_position(variables);
  EXPECT_EQ(ec::ec_send_command(channel, 0x91), ec::EFI_SUCCESS);
  EXPECT_EQ(ports.commands, std::vector<uint8_t>{0x91});
  ec::set_reset_position(variables);
  EXPECT_EQ(variables.data, 0x62u);
  EXPECT_EQ(variables.status, 0x66u);
  ports.log.clear();
  // Nobody answers at 0x66 here (0xFF, OBF set): what counts is where the
  // channel looked, not how the send ended.
  (void)ec::ec_send_command(channel, 0xA0);
  ASSERT_FALSE(ports.log.empty());
  EXPECT_EQ(ports.log.front(), R(0x66, 0xFF));
}

}  // namespace
