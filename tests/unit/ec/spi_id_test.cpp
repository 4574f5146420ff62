// SPI identification through the indirect window: the 24 indirect accesses
// and the print line.
#include <gtest/gtest.h>

#include "ec/spi_id.h"
#include "fake_ec.h"
#include "support/recording_console.h"

namespace {

using tests::Access;
using tests::FakeEcPorts;
using tests::R;
using tests::W;

// One indirect access: W(reg, value) or R(reg).
struct Indirect {
  bool write;
  uint16_t reg;
  uint8_t value;
  bool operator==(const Indirect&) const = default;
};
Indirect IW(uint16_t reg, uint8_t value) {
  return {true, reg, value};
}
Indirect IR(uint16_t reg) {
  return {false, reg, 0};
}

// Decodes port traffic into indirect accesses, insisting on the exact
// eleven-write prefix of each one.
std::vector<Indirect> decode(const std::vector<Access>& log) {
  std::vector<Indirect> out;
  for (size_t i = 0; i + 12 <= log.size(); i += 12) {
    const uint16_t reg = static_cast<uint16_t>(log[i + 3].value << 8 | log[i + 7].value);
    const std::vector<Access> prefix(log.begin() + i, log.begin() + i + 11);
    const std::vector<Access> expected = {
        W(0x2E, 0x2E), W(0x2F, 0x11), W(0x2E, 0x2F), W(0x2F, log[i + 3].value),
        W(0x2E, 0x2E), W(0x2F, 0x10), W(0x2E, 0x2F), W(0x2F, log[i + 7].value),
        W(0x2E, 0x2E), W(0x2F, 0x12), W(0x2E, 0x2F)};
    EXPECT_EQ(prefix, expected) << "indirect access " << i / 12;
    const Access& last = log[i + 11];
    EXPECT_EQ(last.port, 0x2F);
    out.push_back(last.write ? IW(reg, last.value) : IR(reg));
  }
  EXPECT_EQ(log.size() % 12, 0u);
  return out;
}

const std::vector<Indirect> kReadSpiId = {
    // end any transaction
    IW(0x103E, 0x0F), IW(0x103D, 0xFF), IW(0x103C, 0xFE), IW(0x103B, 0xFF), IW(0x103F, 0x00),
    // open one with 0x9F
    IW(0x103E, 0x0F), IW(0x103D, 0xFF), IW(0x103C, 0xFD), IW(0x103B, 0xFF), IW(0x103F, 0x9F),
    // three bytes in
    IW(0x103F, 0x00), IR(0x103F), IW(0x103F, 0x00), IR(0x103F), IW(0x103F, 0x00), IR(0x103F),
    // end it
    IW(0x103E, 0x0F), IW(0x103D, 0xFF), IW(0x103C, 0xFE), IW(0x103B, 0xFF), IW(0x103F, 0x00),
    // upper window address bytes back to 0
    IW(0x103E, 0x00), IW(0x103D, 0x00)};

// The listed steps: 20 indirect writes and 3 reads, the same on every run.
TEST(ReadSpiId, IsTheListedIndirectAccessesWhateverTheBytes) {
  for (const std::deque<uint8_t>& answers :
       {std::deque<uint8_t>{0xEF, 0x40, 0x14}, std::deque<uint8_t>{0xFF, 0xFF, 0xFF}}) {
    FakeEcPorts ports;
    ports.reads_[0x2F] = answers;
    uint8_t a = 0, b = 0, c = 0;
    ec::read_spi_id(ports, ec::PortContext{}, a, b, c);
    ASSERT_EQ(kReadSpiId.size(), 23u);
    EXPECT_EQ(decode(ports.log), kReadSpiId);
    EXPECT_EQ(a, answers[0]);
    EXPECT_EQ(b, answers[1]);
    EXPECT_EQ(c, answers[2]);
  }
}

TEST(ReadSpiId, TopWindowByteComesFromTheContext) {
  FakeEcPorts ports;
  ec::PortContext context;
  context.ind_addr3_value = 0x1207;  // only the low byte is written
  uint8_t a, b, c;
  ec::read_spi_id(ports, context, a, b, c);
  const auto decoded = decode(ports.log);
  ASSERT_EQ(decoded.size(), 23u);
  EXPECT_EQ(decoded[0], IW(0x103E, 0x07));
  EXPECT_EQ(decoded[5], IW(0x103E, 0x07));
  EXPECT_EQ(decoded[16], IW(0x103E, 0x07));
  EXPECT_EQ(decoded[21], IW(0x103E, 0x00));
}

TEST(PrintSpiId, PadsOnlyTheFirstByte) {
  struct Case {
    uint8_t a, b, c;
    const char* line;
  };
  for (const Case& t : {Case{0x0C, 0x05, 0x0A, "SPI ID:0c 5 a \r\n"},
                        Case{0xEF, 0x40, 0x14, "SPI ID:ef 40 14 \r\n"},
                        Case{0x00, 0x00, 0x00, "SPI ID:00 0 0 \r\n"}}) {
    tests::RecordingConsole console;
    ec::print_spi_id(console, t.a, t.b, t.c);
    EXPECT_EQ(console.output(), t.line);
  }
}

}  // namespace
