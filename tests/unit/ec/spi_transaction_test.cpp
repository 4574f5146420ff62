// Follow-mode transactions, busy polls and the acknowledgement wait:
// command-port bytes as tables.
#include <gtest/gtest.h>

#include "ec/spi_transaction.h"
#include "fake_ec.h"
#include "trellictool/run_form.h"
#include "trellictool_uefi/run_form.h"

namespace {

using tests::FakeClock;
using tests::FakeEcPorts;
using Bytes = std::vector<uint8_t>;

using tests::kFlashPosition;

struct Bench {
  explicit Bench(ec::ChannelPolicy policy = trellictool::RUN_FORM.channel)
      : ports(&clock), channel(ports, clock, kFlashPosition, policy) {}
  FakeClock clock;
  FakeEcPorts ports;
  ec::EcChannel channel;
};

TEST(SpiTransaction, EraseOfSector0x1000) {
  Bench b;
  EXPECT_EQ(ec::spi_command(b.channel, ec::SPI_WREN), ec::EFI_SUCCESS);
  EXPECT_EQ(ec::spi_command(b.channel, ec::SPI_SE_4K), ec::EFI_SUCCESS);
  EXPECT_EQ(ec::spi_address(b.channel, 0x1000), ec::EFI_SUCCESS);
  EXPECT_EQ(b.ports.commands,
            (Bytes{0x01, 0x02, 0x06, 0x01, 0x02, 0x20, 0x03, 0x00, 0x03, 0x10, 0x03, 0x00}));
}

TEST(SpiTransaction, AddressBytesGoHighestFirst) {
  struct Case {
    uint32_t address;
    Bytes bytes;
  };
  for (const Case& t : {Case{0x17F00, {0x03, 0x01, 0x03, 0x7F, 0x03, 0x00}},
                        Case{0x000000, {0x03, 0x00, 0x03, 0x00, 0x03, 0x00}},
                        Case{0xABCDEF, {0x03, 0xAB, 0x03, 0xCD, 0x03, 0xEF}}}) {
    Bench b;
    EXPECT_EQ(ec::spi_address(b.channel, t.address), ec::EFI_SUCCESS);
    EXPECT_EQ(b.ports.commands, t.bytes) << std::hex << t.address;
  }
}

TEST(SpiTransaction, ReadByteIsFollowSpiReadThenTheDataPort) {
  Bench b;
  b.ports.answers = {0x5C};
  uint8_t value = 0;
  EXPECT_EQ(ec::spi_read_byte(b.channel, value), ec::EFI_SUCCESS);
  EXPECT_EQ(value, 0x5C);
  EXPECT_EQ(b.ports.commands, Bytes{0x04});
}

// Status 0x03 (busy) continues a poll; 0x02 (write enable latch only) ends it.
TEST(BusyPoll, AfterEraseEveryPollIsANewTransaction) {
  Bench b;
  b.ports.answers = {0x03, 0x03, 0x02};
  EXPECT_EQ(ec::wait_erase_done(b.channel, trellictool::RUN_FORM.busy_poll_us), ec::EFI_SUCCESS);
  EXPECT_EQ(b.ports.commands,
            (Bytes{0x01, 0x02, 0x05, 0x04, 0x01, 0x02, 0x05, 0x04, 0x01, 0x02, 0x05, 0x04}));
}

TEST(BusyPoll, AfterProgramOneTransactionForTheWholePoll) {
  Bench b;
  b.ports.answers = {0x03, 0x03, 0x02};
  EXPECT_EQ(ec::wait_program_done(b.channel, trellictool::RUN_FORM.busy_poll_us), ec::EFI_SUCCESS);
  EXPECT_EQ(b.ports.commands, (Bytes{0x01, 0x02, 0x05, 0x04, 0x04, 0x04}));
}

TEST(BusyPoll, StuckBusyBitEndsAtTheBudget) {
  for (bool erase : {true, false}) {
    Bench b;
    b.ports.default_answer = 0x01;
    const ec::EfiStatus status =
        erase ? ec::wait_erase_done(b.channel, 5'000) : ec::wait_program_done(b.channel, 5'000);
    EXPECT_EQ(status, ec::EFI_TIMEOUT);
    EXPECT_GE(b.clock.now_us(), 5'000u);
    EXPECT_LT(b.clock.now_us(), 5'100u);
    // Each status byte did arrive, so no handshake failed; running out of poll budget does not
    // stop even a Windows channel.
    EXPECT_FALSE(b.channel.stopped());
  }
}

TEST(BusyPoll, BothToolsPollForTenSeconds) {
  EXPECT_EQ(trellictool::RUN_FORM.busy_poll_us, 10'000'000u);
  EXPECT_EQ(trellictool_uefi::RUN_FORM.busy_poll_us, 10'000'000u);
}

TEST(BusyPoll, WindowsStatusReadTimeOutAbortsThePoll) {
  Bench b;  // no answer ever comes: OBF never sets
  EXPECT_EQ(ec::wait_erase_done(b.channel, trellictool::RUN_FORM.busy_poll_us), ec::EFI_ABORTED);
  EXPECT_TRUE(b.channel.stopped());
  EXPECT_TRUE(b.channel.last_failure().wanted_set);
}

// A UEFI status read that times out counts as busy: the poll ends at its
// budget rather than trusting a byte it never received.
TEST(BusyPoll, UefiReadTimeOutsCountTowardsTheBudget) {
  Bench b(trellictool_uefi::RUN_FORM.channel);
  EXPECT_EQ(ec::wait_program_done(b.channel, 200'000), ec::EFI_TIMEOUT);
  EXPECT_GE(b.clock.now_us(), 200'000u);
  EXPECT_LT(b.clock.now_us(), 400'000u);
}

TEST(SpiTransaction, UefiReadAfterAnUnsentReadCommandIsNotTrusted) {
  Bench b(trellictool_uefi::RUN_FORM.channel);
  b.ports.status_override_ = 0x01;  // a stale byte waits and is never drained
  uint8_t value = 0;
  EXPECT_EQ(ec::spi_read_byte(b.channel, value), ec::EFI_TIMEOUT);
  EXPECT_TRUE(b.ports.commands.empty());
}

TEST(FlashAck, SkipsOtherBytesAndStopsAtTheFirst0x33) {
  Bench b;
  b.ports.stream_answers = true;
  b.ports.answers = {0xA5, 0x00, 0xFF, 0x33, 0x33};
  ASSERT_EQ(ec::ec_send_command(b.channel, ec::EC_CMD_ENTER_FLASH), ec::EFI_SUCCESS);
  b.ports.log.clear();
  EXPECT_EQ(ec::wait_flash_ack(b.channel, trellictool::RUN_FORM.ack), ec::EFI_SUCCESS);
  size_t data_reads = 0;
  for (const auto& a : b.ports.log) data_reads += !a.write && a.port == 0x202;
  EXPECT_EQ(data_reads, 4u) << "the second 0x33 is not read";
}

TEST(FlashAck, UefiGivesUpAfter65536Attempts) {
  Bench b(trellictool_uefi::RUN_FORM.channel);
  b.ports.stream_answers = true;
  b.ports.default_answer = 0xFF;
  ASSERT_EQ(ec::ec_send_command(b.channel, ec::EC_CMD_ENTER_FLASH), ec::EFI_SUCCESS);
  b.ports.log.clear();
  EXPECT_EQ(ec::wait_flash_ack(b.channel, trellictool_uefi::RUN_FORM.ack), ec::EFI_TIMEOUT);
  size_t data_reads = 0;
  for (const auto& a : b.ports.log) data_reads += !a.write && a.port == 0x202;
  EXPECT_EQ(data_reads, 0x10000u);
}

// An EC that takes 0xDC at once and answers only after `silent_reads`
// status reads: slower than one bounded read, well within a second.
class SlowAckPorts final : public ec::Ports {
 public:
  SlowAckPorts(tests::FakeClock& clock, uint64_t silent_reads)
      : clock_(clock), silent_reads_(silent_reads) {}
  uint8_t read(uint16_t port) override {
    clock_.advance(1);
    if (port == 0x202) {
      ++data_reads;
      return 0x33;
    }
    // The count goes up before the comparison: with 17 silent reads, the 17th still shows 0x00 and
    // the 18th shows OBF.
    return ++status_reads > silent_reads_ ? 0x01 : 0x00;
  }
  void write(uint16_t, uint8_t) override { clock_.advance(1); }
  uint64_t status_reads = 0;
  uint64_t data_reads = 0;

 private:
  tests::FakeClock& clock_;
  uint64_t silent_reads_;
};

TEST(FlashAck, UefiKeepsAskingAfterAReadThatTimedOut) {
  FakeClock clock;
  const uint64_t bound = trellictool_uefi::RUN_FORM.channel.bound.max_reads;
  SlowAckPorts ports(clock, 3 * bound + 17);
  ec::EcChannel channel(ports, clock, kFlashPosition, trellictool_uefi::RUN_FORM.channel);
  EXPECT_EQ(ec::wait_flash_ack(channel, trellictool_uefi::RUN_FORM.ack), ec::EFI_SUCCESS);
  EXPECT_EQ(ports.data_reads, 1u) << "the data port is read only once OBF shows";
  EXPECT_EQ(ports.status_reads, 3 * bound + 18);
}

TEST(FlashAck, UefiWaitIsBoundedByAboutASecond) {
  Bench b(trellictool_uefi::RUN_FORM.channel);  // the EC never answers: every read times out
  ASSERT_EQ(ec::ec_send_command(b.channel, ec::EC_CMD_ENTER_FLASH), ec::EFI_SUCCESS);
  const uint64_t start = b.clock.now_us();
  EXPECT_EQ(ec::wait_flash_ack(b.channel, trellictool_uefi::RUN_FORM.ack), ec::EFI_TIMEOUT);
  const uint64_t spent = b.clock.now_us() - start;
  EXPECT_GE(spent, 1'000'000u) << "it kept asking for the whole second";
  EXPECT_LE(spent, 1'000'000u + trellictool_uefi::RUN_FORM.channel.bound.max_reads)
      << "and stopped within one more read";
  size_t data_reads = 0;
  for (const auto& a : b.ports.log) data_reads += !a.write && a.port == 0x202;
  EXPECT_EQ(data_reads, 0u);
}

TEST(FlashAck, WindowsGivesUpWhenNo0x33ComesWithinItsBound) {
  Bench b;
  b.ports.stream_answers = true;
  b.ports.default_answer = 0x55;
  ASSERT_EQ(ec::ec_send_command(b.channel, ec::EC_CMD_ENTER_FLASH), ec::EFI_SUCCESS);
  EXPECT_EQ(ec::wait_flash_ack(b.channel, trellictool::RUN_FORM.ack), ec::EFI_TIMEOUT);
  EXPECT_GE(b.clock.now_us(), 1'000'000u);
  EXPECT_FALSE(b.channel.stopped());
}

// A byte already waits on the data port (0x33 at that) and never leaves:
// 0xDC cannot go out, so nothing read afterwards can be its answer. Each
// access costs a microsecond of clock time.
class StaleAckPorts final : public ec::Ports {
 public:
  explicit StaleAckPorts(FakeClock& clock) : clock_(clock) {}
  uint8_t read(uint16_t port) override {
    clock_.advance(1);
    // OBF shows on every status read, even after a data read, so no wait for it to clear can
    // succeed.
    if (port != 0x202) return 0x01;
    ++data_reads;
    return 0x33;
  }
  void write(uint16_t, uint8_t) override { ++writes; }
  int data_reads = 0;
  int writes = 0;

 private:
  FakeClock& clock_;
};

TEST(EnterFlashMode, AByteLeftWaitingIsNeverTakenForTheAcknowledgement) {
  struct Case {
    const char* name;
    ec::ChannelPolicy policy;
    ec::AckBound ack;
    ec::EfiStatus status;
  };
  for (const Case& c : {Case{"uefi", trellictool_uefi::RUN_FORM.channel,
                             trellictool_uefi::RUN_FORM.ack, ec::EFI_TIMEOUT},
                        Case{"windows", trellictool::RUN_FORM.channel, trellictool::RUN_FORM.ack,
                             ec::EFI_ABORTED}}) {
    FakeClock clock;
    StaleAckPorts ports(clock);
    ec::EcChannel channel(ports, clock, kFlashPosition, c.policy);
    ec::FlashEntry reached = ec::FlashEntry::entered;
    EXPECT_EQ(ec::enter_flash_mode(channel, c.ack, reached), c.status) << c.name;
    EXPECT_EQ(reached, ec::FlashEntry::not_sent) << c.name;
    EXPECT_EQ(ports.writes, 0) << c.name;
    EXPECT_EQ(ports.data_reads, 0) << c.name << ": the waiting byte was taken";
    EXPECT_TRUE(clock.pauses.empty()) << c.name << ": no flash-begin pause";
  }
}

TEST(LeaveFlashMode, SendsEnableDisableExitThenPauses) {
  Bench b;
  EXPECT_EQ(ec::leave_flash_mode(b.channel), ec::EFI_SUCCESS);
  EXPECT_EQ(b.ports.commands, (Bytes{0x01, 0x05, 0xFC}));
  // Comparing the whole list also demands that there is exactly one pause.
  EXPECT_EQ(b.clock.pauses, std::vector<uint32_t>{200'000});
}

}  // namespace
