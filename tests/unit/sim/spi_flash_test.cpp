// The SPI flash chips behind the EC, driven through follow mode: write
// enable, NOR programming, page wrap, erase units, AAI, RES, fast read,
// status registers, block protection, busy polling and the flash faults.
#include <gtest/gtest.h>

#include <vector>

#include "sim/host/settings.h"
#include "tests/support/sim_harness.h"
#include "tests/unit/sim/wire.h"

namespace {

using tests::SimHarness;

struct Bench {
  explicit Bench(const std::string& preset) : h(preset), w(h.machine()) { start(); }
  explicit Bench(const sim::Options& options) : h(options), w(h.machine()) { start(); }
  // Flash mode, and the parts that power up protected opened (0x50 just
  // before 0x01): these tests are about everything but the power-up state
  // (chip_rules_test.cpp has that).
  void start() {
    w.enter_flash();
    if (w.status() == 0) return;
    w.command(0x50);
    w.begin(0x01);
    w.put(0x00);
    w.end();
    // Ample for any preset's status write (at most 10 ms, a microsecond or
    // more a read); a chip stuck busy costs no more than that.
    w.wait_ready(100000);
  }
  SimHarness h;
  tests::Wire w;
};

TEST(SimSpi, NorProgrammingOnlyClearsBits) {
  Bench b("ef-dual-status");
  b.w.program(0x100, {0xF0, 0x0F, 0xAA});
  b.w.program(0x100, {0x3C, 0xFF, 0x55});
  EXPECT_EQ(b.w.read(0x100, 3), (std::vector<uint8_t>{0x30, 0x0F, 0x00}));
  b.h.expect_no_violations();
}

TEST(SimSpi, ProgramAndEraseNeedWriteEnableWhichTheyClear) {
  Bench b("ef-dual-status");
  b.w.begin(0x02);
  b.w.address(0);
  b.w.put(0x00);
  b.w.end();
  EXPECT_EQ(b.h.flash()[0], 0xFF);
  EXPECT_TRUE(b.h.has_violation(sim::ViolationKind::kSpiNoWriteEnable));

  Bench c("ef-dual-status");
  c.w.command(0x06);
  EXPECT_EQ(c.w.status() & 0x02, 0x02);
  c.w.begin(0x02);
  c.w.address(0);
  c.w.put(0x12);
  c.w.end();
  EXPECT_EQ(c.w.status() & 0x03, 0x03);  // busy with the latch still shown
  c.w.wait_ready();
  EXPECT_EQ(c.w.status() & 0x03, 0x00);  // latch cleared when the program finished
  c.w.begin(0x20);
  c.w.address(0);
  c.w.end();
  EXPECT_EQ(c.h.flash()[0], 0x12);
  EXPECT_TRUE(c.h.has_violation(sim::ViolationKind::kSpiNoWriteEnable));
  // Write disable clears the latch.
  c.w.command(0x06);
  c.w.command(0x04);
  EXPECT_EQ(c.w.status() & 0x02, 0x00);
}

TEST(SimSpi, PageProgramWrapsAtThePageSize) {
  struct Case {
    const char* preset;
    uint32_t page;
  };
  for (const Case& c :
       {Case{"ef-dual-status", 256}, Case{"c2-page32", 32}, Case{"c2-page256", 256}}) {
    Bench b(c.preset);
    std::vector<uint8_t> data(c.page + 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    // Start two bytes before the page end: the rest wraps to the page start.
    const uint32_t start = 2 * c.page - 2;
    b.w.program(start, data);
    const uint8_t* f = b.h.flash();
    // Bytes past the page end wrap to its start; the last two land where the
    // first two were (the page buffer keeps the last byte for each place).
    EXPECT_EQ(f[c.page], 0x02) << c.preset;
    EXPECT_EQ(f[start], static_cast<uint8_t>(c.page)) << c.preset;
    EXPECT_EQ(f[start + 1], static_cast<uint8_t>(c.page + 1)) << c.preset;
    EXPECT_EQ(f[2 * c.page], 0xFF) << c.preset;  // next page untouched
    EXPECT_EQ(f[c.page - 1], 0xFF) << c.preset;  // previous page untouched
    b.h.expect_no_violations();
  }
}

TEST(SimSpi, ThirtyTwoBytePageTakesOnlyTheLastPieceOfALongWrite) {
  Bench b("c2-page32");
  std::vector<uint8_t> page(256);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i);
  b.w.program(0, page);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(b.h.flash()[i], 224 + i);
  EXPECT_EQ(b.h.flash()[32], 0xFF);
}

TEST(SimSpi, EraseUnitsAreWhatEachChipHas) {
  struct Case {
    const char* preset;
    uint8_t opcode;
    uint32_t address;
    uint32_t first;  // erased range
    uint32_t length;
  };
  const Case cases[] = {
      {"ef-dual-status", 0x20, 0x1234, 0x1000, 0x1000},
      {"ef-dual-status", 0x52, 0x9000, 0x8000, 0x8000},
      {"ef-dual-status", 0xD8, 0x11000, 0x10000, 0x10000},
      {"20-erase64k", 0xD8, 0x1000, 0x0000, 0x10000},
      {"qve-eflash", 0xD7, 0x0C00, 0x0C00, 0x400},
      {"qve-eflash", 0x20, 0x1400, 0x1000, 0x1000},
      {"bf-aai-byte", 0x52, 0x8000, 0x8000, 0x8000},
  };
  for (const Case& c : cases) {
    Bench b(c.preset);
    std::fill(b.h.flash(), b.h.flash() + b.h.flash_size(), 0x00);
    b.w.erase(c.opcode, c.address);
    const uint8_t* f = b.h.flash();
    EXPECT_EQ(f[c.first], 0xFF) << c.preset << " " << int(c.opcode);
    EXPECT_EQ(f[c.first + c.length - 1], 0xFF) << c.preset;
    if (c.first > 0) {
      EXPECT_EQ(f[c.first - 1], 0x00) << c.preset;
    }
    EXPECT_EQ(f[(c.first + c.length) % b.h.flash_size()], 0x00) << c.preset;
    EXPECT_TRUE(b.h.no_violations()) << c.preset;
  }
}

TEST(SimSpi, AnOpcodeTheChipLacksDoesNothing) {
  struct Case {
    const char* preset;
    uint8_t opcode;
  };
  for (const Case& c :
       {Case{"20-erase64k", 0x20}, Case{"ef-dual-status", 0xD7}, Case{"bf-aai-byte", 0xD8},
        Case{"qve-eflash", 0x02}, Case{"ef-dual-status", 0xAD}, Case{"20-erase64k", 0x35}}) {
    Bench b(c.preset);
    std::fill(b.h.flash(), b.h.flash() + b.h.flash_size(), 0x00);
    b.w.command(0x06);
    b.w.begin(c.opcode);
    b.w.address(0);
    b.w.end();
    EXPECT_EQ(b.h.flash()[0], 0x00) << c.preset;
    EXPECT_TRUE(b.h.has_violation(sim::ViolationKind::kSpiUnsupportedOpcode)) << c.preset;
  }
}

TEST(SimSpi, BusyLastsTheModelledTimeAndAtLeastTheConfiguredReads) {
  Bench b("ef-dual-status");
  const uint64_t start = b.h.machine().now_us();
  b.w.erase(0x20, 0);
  EXPECT_GE(b.h.machine().now_us() - start, 45000u);  // typical 4 KB erase time
  sim::Options options;
  options.config.min_busy_reads = 3;
  options.config.access_ns = 1000000;  // time runs out long before the reads do
  Bench c(options);
  c.w.command(0x06);
  c.w.begin(0x01);
  c.w.put(0x00);
  c.w.end();
  EXPECT_EQ(c.w.wait_ready(), 4u);  // three busy reads, then ready
  c.h.expect_no_violations();
}

TEST(SimSpi, APauseLongerThanTheOperationEndsBusy) {
  sim::Options options;
  options.config.min_busy_reads = 5;
  Bench b(options);
  b.w.command(0x06);
  b.w.command(0x50);
  b.w.begin(0x01);
  b.w.put(0x64);
  b.w.put(0x00);
  b.w.send(0x01);  // ends the write, which starts now
  b.h.clock().pause_us(500000);
  b.w.send(0x02);
  b.w.send(0x05);
  EXPECT_EQ(b.w.get(), 0x64);  // one read after the pause: done, latch cleared
  b.w.end();
  b.h.expect_no_violations();
}

TEST(SimSpi, CommandsWhileBusyAreViolationsAndIgnored) {
  Bench b("ef-dual-status");
  b.w.command(0x06);
  b.w.begin(0x20);
  b.w.address(0);
  b.w.end();
  b.w.command(0x06);  // no poll first
  EXPECT_TRUE(b.h.has_violation(sim::ViolationKind::kSpiWhileBusy));
}

TEST(SimSpi, ReadAndFastReadWithItsDummyByte) {
  Bench b("ef-dual-status");
  for (int i = 0; i < 8; ++i) b.h.flash()[0x2000 + i] = static_cast<uint8_t>(0x10 + i);
  EXPECT_EQ(b.w.read(0x2000, 4, 0x03), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
  EXPECT_EQ(b.w.read(0x2002, 4, 0x0B), (std::vector<uint8_t>{0x12, 0x13, 0x14, 0x15}));
  b.h.expect_no_violations();
  // Reading where the dummy byte belongs: the flash takes it as the dummy.
  b.w.begin(0x0B);
  b.w.address(0x2000);
  EXPECT_EQ(b.w.get(), 0xFF);
  EXPECT_EQ(b.w.get(), 0x10);
  b.w.end();
  EXPECT_TRUE(b.h.has_violation(sim::ViolationKind::kSpiReadInInputPhase));
}

TEST(SimSpi, AaiWordProgramsPairsUntilWriteDisable) {
  for (const char* preset : {"bf-aai-word", "qve-eflash"}) {
    Bench b(preset);
    tests::Wire& w = b.w;
    w.command(0x06);
    w.begin(0xAD);
    w.address(0x100);
    w.put(0x01);
    w.put(0x02);
    w.wait_ready();
    for (uint8_t v = 3; v < 9; v += 2) {
      w.begin(0xAD);
      w.put(v);
      w.put(static_cast<uint8_t>(v + 1));
      w.wait_ready();
    }
    w.begin(0xAD);  // the last cycle opened, ended with no data: nothing happens
    w.wait_ready();
    EXPECT_EQ(w.status() & 0x02, 0x02) << preset;  // latch held through the sequence
    w.command(0x04);
    EXPECT_EQ(w.status() & 0x42, 0x00) << preset;
    EXPECT_EQ(w.read(0x100, 9), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0xFF}));
    EXPECT_TRUE(b.h.no_violations()) << preset;
  }
}

TEST(SimSpi, AaiSequenceErrors) {
  Bench b("bf-aai-word");
  b.w.command(0x06);
  b.w.begin(0xAD);
  b.w.address(0x100);
  b.w.put(0x01);  // one byte in word mode
  b.w.wait_ready();
  EXPECT_TRUE(b.h.has_violation(sim::ViolationKind::kSpiAaiSequence));
  EXPECT_EQ(b.h.flash()[0x100], 0xFF);

  Bench c("bf-aai-word");
  c.w.command(0x06);
  c.w.begin(0xAD);
  c.w.address(0x100);
  c.w.put(0x01);
  c.w.put(0x02);
  c.w.wait_ready();
  c.w.begin(0x02);  // anything but the AAI opcode, RDSR or WRDI
  c.w.end();
  EXPECT_TRUE(c.h.has_violation(sim::ViolationKind::kSpiAaiSequence));
}

TEST(SimSpi, AaiByteOnTheOlderPart) {
  Bench b("bf-aai-byte");
  b.w.command(0x06);
  b.w.begin(0x50);
  b.w.end();
  b.w.begin(0xAF);
  b.w.address(0x0);
  b.w.put(0xA1);
  b.w.wait_ready();
  b.w.begin(0xAF);
  b.w.put(0xA2);
  b.w.wait_ready();
  b.w.command(0x04);
  EXPECT_EQ(b.w.read(0, 3), (std::vector<uint8_t>{0xA1, 0xA2, 0xFF}));
  b.h.expect_no_violations();
}

TEST(SimSpi, JedecAndResAnswers) {
  struct Case {
    const char* preset;
    std::vector<uint8_t> jedec;
    std::vector<uint8_t> res;  // first four RES bytes
  };
  const Case cases[] = {
      {"bf-aai-byte", {0x00, 0x00, 0x00, 0x00}, {0xBF, 0x44, 0xBF, 0x44}},
      {"ef-dual-status", {0xEF, 0x40, 0x14, 0x00}, {0x13, 0x13, 0x13, 0x13}},
      {"qve-eflash-b", {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFE, 0x00}},
  };
  for (const Case& c : cases) {
    Bench b(c.preset);
    b.w.begin(0x9F);
    std::vector<uint8_t> jedec;
    for (int i = 0; i < 4; ++i) jedec.push_back(b.w.get());
    EXPECT_EQ(jedec, c.jedec) << c.preset;
    b.w.begin(0xAB);
    b.w.put(0);
    b.w.put(0);
    b.w.put(0);
    std::vector<uint8_t> res;
    for (int i = 0; i < 16; ++i) res.push_back(b.w.get());
    b.w.end();
    EXPECT_EQ(std::vector<uint8_t>(res.begin(), res.begin() + 4), c.res) << c.preset;
    if (std::string(c.preset) == "qve-eflash-b") {
      EXPECT_EQ(res[15], 0x01);
    }
    EXPECT_TRUE(b.h.no_violations()) << c.preset;
  }
}

TEST(SimSpi, TwoStatusRegistersOnTheEfPart) {
  Bench b("ef-dual-status");
  b.w.command(0x06);
  b.w.begin(0x01);
  b.w.put(0x00);
  b.w.put(0x02);
  b.w.end();
  b.w.wait_ready();
  b.w.begin(0x35);
  EXPECT_EQ(b.w.get(), 0x02);
  b.w.end();
  b.h.expect_no_violations();
}

TEST(SimSpi, BlockProtectionSilentlyIgnoresProtectedWrites) {
  struct Case {
    const char* preset;
    bool ewsr;
    uint8_t status;
    uint32_t protected_at;
    uint32_t free_at;
  };
  const Case cases[] = {
      {"ef-dual-status", true, 0x64, 0x0000, 0x1000},     // SEC+TB+BP0: lowest 4 KB (volatile)
      {"ef-dual-status", false, 0x04, 0xF0000, 0xEF000},  // BP0: top 64 KB
      {"bf-aai-word", true, 0x04, 0xF0000, 0xEF000},
      {"c8-plain", false, 0x1C, 0x0000, 0x0000},   // all ones: everything
      {"c2-page32", false, 0x04, 0xC000, 0xB000},  // BP0: top 16 KB
  };
  for (const Case& c : cases) {
    Bench b(c.preset);
    b.w.program(c.protected_at + 1, {0x00});  // written before the protection
    b.w.command(0x06);
    if (c.ewsr) b.w.command(0x50);
    b.w.begin(0x01);
    b.w.put(c.status);
    b.w.end();
    b.w.wait_ready();
    EXPECT_EQ(b.w.status() & 0x7C, c.status & 0x7C) << c.preset;
    b.w.program(c.protected_at, {0x00});
    b.w.erase(0x20, c.protected_at);
    EXPECT_EQ(b.h.flash()[c.protected_at], 0xFF) << c.preset;
    EXPECT_EQ(b.h.flash()[c.protected_at + 1], 0x00) << c.preset;
    EXPECT_EQ(b.w.status() & 0x02, 0x00) << c.preset;  // the latch is gone all the same
    if (c.free_at != c.protected_at) {
      b.w.program(c.free_at, {0x00});
      EXPECT_EQ(b.h.flash()[c.free_at], 0x00) << c.preset;
    }
    EXPECT_TRUE(b.h.no_violations()) << c.preset;
  }
}

TEST(SimSpi, StatusWriteNeedsWriteEnable) {
  Bench b("ef-dual-status");
  b.w.begin(0x01);
  b.w.put(0x1C);
  b.w.end();
  EXPECT_EQ(b.w.status(), 0x00);
  EXPECT_TRUE(b.h.has_violation(sim::ViolationKind::kSpiNoWriteEnable));
}

TEST(SimSpiFaults, StuckBusyNeverClears) {
  sim::Options options;
  options.faults.stuck_busy = true;
  Bench b(options);
  EXPECT_EQ(b.w.wait_ready(500), 500u);
  b.h.clock().pause_us(10000000);
  EXPECT_EQ(b.w.status() & 0x01, 0x01);
}

TEST(SimSpiFaults, BitsThatWillNotProgramOrErase) {
  sim::Options options;
  sim::apply_setting(options, "fault.stuck_program", "10:0f");
  sim::apply_setting(options, "fault.stuck_erase", "2000:80");
  Bench b(options);
  b.w.program(0x10, {0x00, 0x00});
  EXPECT_EQ(b.h.flash()[0x10], 0x0F);
  EXPECT_EQ(b.h.flash()[0x11], 0x00);
  b.w.erase(0x20, 0x2000);
  EXPECT_EQ(b.h.flash()[0x2000], 0x7F);
  EXPECT_EQ(b.h.flash()[0x2001], 0xFF);
  b.h.expect_no_violations();
}

TEST(SimSpi, TransactionsAreLoggedWithOpcodeAddressAndCount) {
  Bench b("ef-dual-status");
  b.h.recorder().clear();
  b.w.program(0x17F00, std::vector<uint8_t>(256, 0x00));
  const auto spi = b.h.recorder().events_of(sim::EventKind::kSpiTransaction);
  ASSERT_GE(spi.size(), 3u);
  EXPECT_EQ(spi[0].a, 0x06);
  EXPECT_EQ(spi[1].a, 0x02);
  EXPECT_EQ(spi[1].address, 0x17F00u);
  EXPECT_EQ(spi[1].count, 256u);
  EXPECT_TRUE(spi[1].b & sim::kSpiStarted);
  EXPECT_NE(b.h.log_text().find("SPI 0x02 PP address 0x017F00, 256 data bytes"), std::string::npos)
      << b.h.log_text();
}

}  // namespace
