// Super I/O register sequences: exact port traffic.
#include <gtest/gtest.h>

#include "ec/superio.h"
#include "fake_ec.h"

namespace {

using tests::Access;
using tests::FakeEcPorts;
using tests::R;
using tests::W;

// Runs the Super I/O functions against a fake set of ports and compares its whole log with a
// sequence written out by hand, so an extra, missing or reordered access fails. Bytes to be read
// are queued per port in reads_ before the call. The default context is expected to use 0x2E as
// index port and 0x2F as data port.
const ec::PortContext kContext{};

// Each pair becomes two log entries, the register number to 0x2E and then the value to 0x2F. The
// result holds writes only, so a read in the log breaks the match.
std::vector<Access> sio(std::initializer_list<std::pair<uint8_t, uint8_t>> registers) {
  std::vector<Access> out;
  for (auto [reg, value] : registers) {
    out.push_back(W(0x2E, reg));
    out.push_back(W(0x2F, value));
  }
  return out;
}

TEST(SuperIo, IndirectWriteIsTwelveWritesHighByteFirst) {
  FakeEcPorts ports;
  ec::ec_indirect_write(ports, kContext, 0x103E, 0x0F);
  // 0x2E and 0x2F appear both as ports and as register numbers, the registers forming a second
  // index and data pair. Inner index 0x11 takes the address high byte 0x10, 0x10 the low byte
  // 0x3E, and 0x12 the data 0x0F.
  const std::vector<Access> expected = {
      W(0x2E, 0x2E), W(0x2F, 0x11), W(0x2E, 0x2F), W(0x2F, 0x10), W(0x2E, 0x2E), W(0x2F, 0x10),
      W(0x2E, 0x2F), W(0x2F, 0x3E), W(0x2E, 0x2E), W(0x2F, 0x12), W(0x2E, 0x2F), W(0x2F, 0x0F),
  };
  EXPECT_EQ(ports.log, expected);
}

TEST(SuperIo, IndirectReadEndsWithOneReadOfTheDataPort) {
  FakeEcPorts ports;
  ports.reads_[0x2F] = {0xC8};
  EXPECT_EQ(ec::ec_indirect_read(ports, kContext, 0x103F), 0xC8);
  const std::vector<Access> expected = {
      W(0x2E, 0x2E), W(0x2F, 0x11), W(0x2E, 0x2F), W(0x2F, 0x10), W(0x2E, 0x2E), W(0x2F, 0x10),
      W(0x2E, 0x2F), W(0x2F, 0x3F), W(0x2E, 0x2E), W(0x2F, 0x12), W(0x2E, 0x2F), R(0x2F, 0xC8),
  };
  EXPECT_EQ(ports.log, expected);
}

TEST(SuperIo, SioReadAndWriteUseTheContextPorts) {
  FakeEcPorts ports;
  ec::PortContext other;
  other.sio_index_port = 0x4E;
  other.sio_data_port = 0x4F;
  ports.reads_[0x4F] = {0x85};
  ec::sio_write(ports, other, 0x07, 0x11);
  EXPECT_EQ(ec::sio_read(ports, other, 0x20), 0x85);
  const std::vector<Access> expected = {W(0x4E, 0x07), W(0x4F, 0x11), W(0x4E, 0x20), R(0x4F, 0x85)};
  EXPECT_EQ(ports.log, expected);
}

TEST(SuperIo, RelocateIsSeventeenRegisterWritesWithNoRead) {
  FakeEcPorts ports;
  ec::pmc_relocate(ports, kContext);
  // With 0x07 set to 0x11, 0x30 is cleared before the port numbers change and set again
  // afterwards. High byte comes first: 0x02, 0x02 gives 0x202 and 0x02, 0x06 gives 0x206.
  const auto expected = sio({{0x07, 0x0F},
                             {0x60, 0x00},
                             {0x61, 0x00},
                             {0x30, 0x01},
                             {0x23, 0x01},
                             {0x07, 0x11},
                             {0x30, 0x00},
                             {0x60, 0x02},
                             {0x61, 0x02},
                             {0x62, 0x02},
                             {0x63, 0x06},
                             {0x30, 0x01},
                             {0x07, 0x0F},
                             {0x60, 0x00},
                             {0x61, 0x00},
                             {0x30, 0x01},
                             {0x23, 0x01}});
  ASSERT_EQ(expected.size(), 34u);
  EXPECT_EQ(ports.log, expected);
}

TEST(SuperIo, RestoreIsSevenRegisterWritesWithNoRead) {
  FakeEcPorts ports;
  ec::pmc_restore(ports, kContext);
  const auto expected = sio({{0x07, 0x11},
                             {0x30, 0x00},
                             {0x60, 0x00},
                             {0x61, 0x62},
                             {0x62, 0x00},
                             {0x63, 0x66},
                             {0x30, 0x01}});
  ASSERT_EQ(expected.size(), 14u);
  EXPECT_EQ(ports.log, expected);
}

}  // namespace
