// The tool's channel primitives on a status port that never shows the
// awaited bit: each wait gives up after exactly 65,536 status reads with
// EFI_TIMEOUT, and nothing is written (or read from the data port) after
// a wait that ran out.
#include <gtest/gtest.h>

#include <vector>

#include "counting_ports.h"
#include "ec/handshake.h"
#include "ec/port_context.h"
#include "trellictool_uefi/run_form.h"

namespace tests {
namespace {

constexpr uint16_t DATA = 0x62;
constexpr uint16_t STATUS = 0x66;
constexpr uint32_t BOUND = 65536;

// A status port that answers a fixed byte, or, once `switch_after` status
// reads have passed, another one; every access is logged.
class StuckStatusPorts final : public ec::Ports {
 public:
  StuckStatusPorts(uint8_t status, uint8_t later_status = 0, uint64_t switch_after = UINT64_MAX)
      : status_(status), later_(later_status), switch_after_(switch_after) {}
  uint8_t read(uint16_t port) override {
    if (port == STATUS) return status_reads++ < switch_after_ ? status_ : later_;
    ++other_reads;
    return 0x33;
  }
  void write(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }

  uint64_t status_reads = 0;
  uint64_t other_reads = 0;
  std::vector<std::pair<uint16_t, uint8_t>> writes;

 private:
  uint8_t status_;
  uint8_t later_;
  uint64_t switch_after_;
};

struct Channel {
  explicit Channel(StuckStatusPorts& ports)
      : channel(ports, clock, where, trellictool_uefi::RUN_FORM.channel) {}
  CountingClock clock;
  ec::ChannelPorts where;  // 0x62 / 0x66 / 0x66
  ec::EcChannel channel;
};

TEST(UefiBoundedWait, SendGivesUpWhenOutputBufferNeverEmptiesAndWritesNothing) {
  StuckStatusPorts ports(ec::OBF);  // a byte waits forever; it is not drained
  Channel c(ports);
  EXPECT_EQ(ec::ec_send_command(c.channel, 0xDC), ec::EFI_TIMEOUT);
  EXPECT_EQ(ports.status_reads, BOUND);
  EXPECT_TRUE(ports.writes.empty());
  EXPECT_EQ(ports.other_reads, 0u) << "the waiting byte must not be drained";
}

TEST(UefiBoundedWait, SendGivesUpWhenInputBufferNeverEmptiesAndWritesNothing) {
  StuckStatusPorts ports(ec::IBF);  // OBF clear at once, IBF stuck
  Channel c(ports);
  EXPECT_EQ(ec::ec_send_command(c.channel, 0xDC), ec::EFI_TIMEOUT);
  EXPECT_EQ(ports.status_reads, 1 + BOUND) << "one read for OBF, then the whole IBF bound";
  EXPECT_TRUE(ports.writes.empty());
}

TEST(UefiBoundedWait, SendReportsTheLastWaitAfterTheByteWentOut) {
  // Free until the byte is written, then IBF stays set: the byte went out,
  // the third wait runs out and says so.
  StuckStatusPorts ports(0x00, ec::IBF, /*switch_after=*/2);
  Channel c(ports);
  EXPECT_EQ(ec::ec_send_command(c.channel, 0xDC), ec::EFI_TIMEOUT);
  ASSERT_EQ(ports.writes.size(), 1u);
  EXPECT_EQ(ports.writes[0], (std::pair<uint16_t, uint8_t>{STATUS, 0xDC}));
  EXPECT_EQ(ports.status_reads, 2 + BOUND);
}

TEST(UefiBoundedWait, WaitIbfClearGivesUpAfterTheBound) {
  StuckStatusPorts ports(ec::IBF);
  Channel c(ports);
  EXPECT_EQ(ec::wait_ibf_clear(c.channel), ec::EFI_TIMEOUT);
  EXPECT_EQ(ports.status_reads, BOUND);
}

TEST(UefiBoundedWait, ReadDataGivesUpWithoutReadingTheDataPort) {
  StuckStatusPorts ports(0x00);  // OBF never set
  Channel c(ports);
  uint8_t value = 0x77;
  EXPECT_EQ(ec::ec_read_data(c.channel, value), ec::EFI_TIMEOUT);
  EXPECT_EQ(value, 0x77) << "the byte is left unchanged";
  EXPECT_EQ(ports.status_reads, BOUND);
  EXPECT_EQ(ports.other_reads, 0u) << "the data port is never read without OBF";
}

TEST(UefiBoundedWait, TheLastReadOfTheBoundStillCounts) {
  // The bit shows on read 65,536 exactly: the wait succeeds.
  StuckStatusPorts ports(0x00, ec::OBF, /*switch_after=*/BOUND - 1);
  Channel c(ports);
  uint8_t value = 0;
  EXPECT_EQ(ec::ec_read_data(c.channel, value), ec::EFI_SUCCESS);
  EXPECT_EQ(value, 0x33);
  EXPECT_EQ(ports.status_reads, BOUND);
}

}  // namespace
}  // namespace tests
