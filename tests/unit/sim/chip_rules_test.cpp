// The chip presets as the real parts behave: power-up protection, which
// command arms a status write, the second status register's bits, volatile
// status writes and power cycles, the identification answers and deep
// power-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_harness.h"
#include "tests/unit/sim/wire.h"

namespace {

using tests::SimHarness;

struct PowerUpBench {
  explicit PowerUpBench(const std::string& preset) : h(preset), w(h.machine()) { w.enter_flash(); }
  // Power off and on; flash mode is gone with the EC's state, so enter it again.
  void power_cycle() {
    h.machine().power_off();
    h.machine().power_on();
    w.enter_flash();
  }
  uint8_t status2() {
    w.begin(0x35);
    const uint8_t s = w.get();
    w.end();
    return s;
  }
  // The given commands, each its own transaction, then 0x01 (or `write`)
  // with the bytes; waits for the write to finish.
  void write_status(const std::vector<uint8_t>& before, const std::vector<uint8_t>& bytes,
                    uint8_t write = 0x01) {
    for (uint8_t opcode : before) {
      if (opcode == 0x05) {
        w.status();
      } else {
        w.command(opcode);
      }
    }
    w.begin(write);
    for (uint8_t b : bytes) w.put(b);
    w.end();
    w.wait_ready();
  }
  SimHarness h;
  tests::Wire w;
};

TEST(ChipRules, SstPartsPowerUpWithTheirBlockProtectionSet) {
  struct Case {
    const char* preset;
    uint8_t power_up;
    uint32_t address;  // inside the protected range
  };
  const Case cases[] = {
      {"bf-aai-word", 0x1C, 0x00000},  // BP0-2: the whole chip
      {"bf-aai-byte", 0x0C, 0x00000},  // BP0-1: the whole chip
      {"ef-dual-status", 0x00, 0},
      {"c8-plain", 0x00, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    PowerUpBench b(c.preset);
    EXPECT_EQ(b.w.status(), c.power_up);
    if (!c.power_up) continue;
    b.w.erase(0x20, c.address);
    b.w.program(c.address, {0x00});
    EXPECT_EQ(b.h.flash()[c.address], 0xFF);  // silently ignored
    // Unprotected with 0x50 just before 0x01, the chip takes writes...
    b.write_status({0x50}, {0x00});
    EXPECT_EQ(b.w.status(), 0x00);
    b.w.program(c.address, {0x00});
    EXPECT_EQ(b.h.flash()[c.address], 0x00);
    // ...until power goes: its protection bits are volatile.
    b.power_cycle();
    EXPECT_EQ(b.w.status(), c.power_up);
    b.h.expect_no_violations();
  }
}

TEST(ChipRules, WhatArmsAStatusWriteOnEachPart) {
  // 0x05 stands for a status read between the enable and the write.
  struct Case {
    const char* preset;
    std::vector<uint8_t> before;
    bool taken;
  };
  const Case cases[] = {
      {"bf-aai-byte", {0x50}, true},
      {"bf-aai-byte", {0x06, 0x50}, true},
      {"bf-aai-byte", {0x06}, false},        // this part knows only 0x50
      {"bf-aai-byte", {0x50, 0x05}, false},  // spent by the status read
      {"bf-aai-byte", {0x50, 0x06}, false},
      {"bf-aai-word", {0x50}, true},
      {"bf-aai-word", {0x06}, true},
      {"bf-aai-word", {0x50, 0x05}, false},
      {"bf-aai-word", {0x06, 0x05}, false},
      {"bf-aai-word", {0x06, 0x50, 0x05}, false},    // the latch alone does not do
      {"ef-dual-status", {0x06, 0x05, 0x05}, true},  // a latch: it holds
      {"ef-dual-status", {}, false},
      {"c2-page32", {0x06, 0x05}, true},
      {"c2-page32", {0x50}, false},  // no 0x50 on this part at all
  };
  for (const Case& c : cases) {
    std::string trace = c.preset;
    for (uint8_t op : c.before) trace += " " + std::to_string(op);
    SCOPED_TRACE(trace);
    PowerUpBench b(c.preset);
    const uint8_t before = b.w.status();
    b.write_status(c.before, {0x04});
    EXPECT_EQ(b.w.status() & 0xFC, c.taken ? 0x04 : before);
    EXPECT_EQ(b.h.no_violations(), c.taken);
  }
}

TEST(ChipRules, SecondStatusRegisterOfTheEfPart) {
  {
    SCOPED_TRACE("complement protect inverts the range");
    PowerUpBench b("ef-dual-status");
    b.write_status({0x06}, {0x64, 0x40});  // lowest 4 KB, complemented
    EXPECT_EQ(b.status2(), 0x40);
    b.w.program(0x0000, {0x00});
    b.w.program(0x1000, {0x00});
    EXPECT_EQ(b.h.flash()[0x0000], 0x00);
    EXPECT_EQ(b.h.flash()[0x1000], 0xFF);
    b.h.expect_no_violations();
  }
  {
    SCOPED_TRACE("0x31 writes it alone; reserved and suspend bits stay 0");
    PowerUpBench b("ef-dual-status");
    b.write_status({0x06}, {0x04}, 0x01);
    b.write_status({0x06}, {0xC6}, 0x31);
    EXPECT_EQ(b.status2(), 0x42);
    EXPECT_EQ(b.w.status(), 0x04);   // register 1 untouched by 0x31
    b.write_status({0x06}, {0x00});  // one byte: register 2 untouched
    EXPECT_EQ(b.status2(), 0x42);
    b.h.expect_no_violations();
  }
  {
    SCOPED_TRACE("one-time lock bits: set for good");
    PowerUpBench b("ef-dual-status");
    b.write_status({0x06}, {0x00, 0x08});
    b.write_status({0x06}, {0x00, 0x00});
    EXPECT_EQ(b.status2(), 0x08);
    b.power_cycle();
    EXPECT_EQ(b.status2(), 0x08);
    b.h.expect_no_violations();
  }
  {
    SCOPED_TRACE("the lock without SRP0 holds until power goes");
    PowerUpBench b("ef-dual-status");
    b.write_status({0x06}, {0x04, 0x01});
    b.write_status({0x06}, {0x00, 0x00});
    EXPECT_EQ(b.w.status(), 0x04);  // refused: locked
    EXPECT_EQ(b.status2(), 0x01);
    b.power_cycle();
    EXPECT_EQ(b.status2(), 0x00);
    b.write_status({0x06}, {0x00});
    EXPECT_EQ(b.w.status(), 0x00);
    b.h.expect_no_violations();
  }
  {
    SCOPED_TRACE("with SRP0 the lock is for ever");
    PowerUpBench b("ef-dual-status");
    b.write_status({0x06}, {0x84, 0x01});
    b.power_cycle();
    b.write_status({0x06}, {0x00, 0x00});
    EXPECT_EQ(b.w.status(), 0x84);
    EXPECT_EQ(b.status2(), 0x01);
    b.h.expect_no_violations();
  }
}

TEST(ChipRules, VolatileStatusWriteAfter0x50IsInstantAndLostAtPowerOff) {
  for (const char* preset : {"ef-dual-status", "c8-plain"}) {
    SCOPED_TRACE(preset);
    PowerUpBench b(preset);
    b.write_status({0x06}, {0x04, 0x00});  // lasting: top 64 KB
    b.w.command(0x50);
    b.w.begin(0x01);
    b.w.put(0x64);
    b.w.put(0x00);
    b.w.end();
    EXPECT_EQ(b.w.status(), 0x64);  // at once: no busy time, no latch
    b.w.program(0x0000, {0x00});
    EXPECT_EQ(b.h.flash()[0x0000], 0xFF);  // the volatile range protects
    b.power_cycle();
    EXPECT_EQ(b.w.status(), 0x04);  // the lasting value is back
    b.w.program(0x0000, {0x00});
    EXPECT_EQ(b.h.flash()[0x0000], 0x00);
    b.h.expect_no_violations();
  }
}

TEST(ChipRules, TheEfBootBlockSequenceLastsOnlyWithout0x50) {
  // The boot-block protection's bytes: 0x06, read 0x35, then 0x01 with 0x64
  // and the second register; with 0x50 before the write it is volatile.
  for (const bool ewsr : {true, false}) {
    SCOPED_TRACE(ewsr ? "with 0x50" : "without 0x50");
    PowerUpBench b("ef-dual-status");
    b.w.command(0x06);
    const uint8_t status2 = b.status2();
    std::vector<uint8_t> before;
    if (ewsr) before.push_back(0x50);
    b.write_status(before, {0x64, status2});
    EXPECT_EQ(b.w.status(), 0x64);
    b.power_cycle();
    EXPECT_EQ(b.w.status(), ewsr ? 0x00 : 0x64);
    b.h.expect_no_violations();
  }
}

TEST(ChipRules, ThePlainC8PartHasASecondRegisterAndFiveProtectBits) {
  PowerUpBench b("c8-plain");
  b.write_status({0x06}, {0x44, 0x02});  // BP4 (4 KB units) + BP0: top 4 KB
  EXPECT_EQ(b.status2(), 0x02);
  EXPECT_EQ(b.w.status(), 0x44);
  b.w.program(0xFF000, {0x00});
  b.w.program(0xFE000, {0x00});
  EXPECT_EQ(b.h.flash()[0xFF000], 0xFF);
  EXPECT_EQ(b.h.flash()[0xFE000], 0x00);
  b.write_status({0x06}, {0x64, 0x00});  // BP3 moves it to the bottom
  b.w.program(0x0000, {0x00});
  b.w.program(0xFF000, {0x00});
  EXPECT_EQ(b.h.flash()[0x0000], 0xFF);
  EXPECT_EQ(b.h.flash()[0xFF000], 0x00);
  b.h.expect_no_violations();
}

TEST(ChipRules, TheTwoC2PartsOfCapacity0x10) {
  struct Case {
    const char* preset;
    std::vector<uint8_t> jedec;
    uint32_t page;
  };
  for (const Case& c :
       {Case{"c2-page32", {0xC2, 0x22, 0x10}, 32}, Case{"c2-page256", {0xC2, 0x20, 0x10}, 256}}) {
    SCOPED_TRACE(c.preset);
    PowerUpBench b(c.preset);
    b.w.begin(0x9F);
    std::vector<uint8_t> jedec;
    for (int i = 0; i < 3; ++i) jedec.push_back(b.w.get());
    b.w.end();
    EXPECT_EQ(jedec, c.jedec);
    std::vector<uint8_t> bytes(c.page + 1, 0x00);
    bytes[c.page] = 0x5A;  // one past the page: wraps onto its first byte
    b.w.program(0, bytes);
    EXPECT_EQ(b.h.flash()[0], 0x5A);
    EXPECT_EQ(b.h.flash()[c.page - 1], 0x00);
    EXPECT_EQ(b.h.flash()[c.page], 0xFF);
    EXPECT_EQ(b.h.flash_size(), 64u * 1024u);
    b.h.expect_no_violations();
  }
}

std::vector<uint8_t> id_read(PowerUpBench& b, uint8_t opcode, uint32_t address, int n) {
  b.w.begin(opcode);
  b.w.address(address);
  std::vector<uint8_t> out;
  for (int i = 0; i < n; ++i) out.push_back(b.w.get());
  b.w.end();
  return out;
}

TEST(ChipRules, IdentificationByManufacturerAndDeviceId) {
  struct Case {
    const char* preset;
    uint8_t opcode;
    uint32_t address;
    std::vector<uint8_t> answer;
  };
  const Case cases[] = {
      {"bf-aai-byte", 0x90, 0, {0xBF, 0x44, 0xBF}},
      {"bf-aai-byte", 0x90, 1, {0x44, 0xBF, 0x44}},  // device byte first
      {"bf-aai-byte", 0xAB, 1, {0x44, 0xBF, 0x44}},
      {"bf-aai-byte", 0xAB, 0, {0xBF, 0x44, 0xBF}},
      {"bf-aai-word", 0x90, 1, {0x8E, 0xBF, 0x8E}},
      {"ef-dual-status", 0x90, 0, {0xEF, 0x13, 0xEF}},
      {"ef-dual-status", 0x90, 1, {0x13, 0xEF, 0x13}},
      {"ef-dual-status", 0xAB, 1, {0x13, 0x13, 0x13}},  // a plain signature: no order
      {"c8-plain", 0x90, 0, {0xC8, 0x13, 0xC8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + std::to_string(c.opcode) + " " +
                 std::to_string(c.address));
    PowerUpBench b(c.preset);
    EXPECT_EQ(id_read(b, c.opcode, c.address, 3), c.answer);
    b.h.expect_no_violations();
  }
}

TEST(ChipRules, DeepPowerDownHearsOnlyTheWakeUp) {
  PowerUpBench b("ef-dual-status");
  b.w.command(0xB9);
  EXPECT_TRUE(b.h.machine().spi().asleep());
  EXPECT_EQ(b.w.status(), 0xFF);  // nobody drives the line
  b.w.command(0x06);
  b.w.begin(0x02);
  b.w.address(0);
  b.w.put(0x00);
  b.w.end();
  EXPECT_EQ(b.h.flash()[0], 0xFF);
  EXPECT_EQ(id_read(b, 0x9F, 0, 1), (std::vector<uint8_t>{0xFF}));
  EXPECT_EQ(id_read(b, 0xAB, 0, 1), (std::vector<uint8_t>{0x13}));  // wakes it
  EXPECT_FALSE(b.h.machine().spi().asleep());
  EXPECT_EQ(b.w.status(), 0x00);
  b.w.program(0, {0x00});
  EXPECT_EQ(b.h.flash()[0], 0x00);
  b.w.command(0xB9);
  b.w.command(0xAB);  // the opcode alone wakes it too
  EXPECT_EQ(b.w.status(), 0x00);
  b.h.expect_no_violations();

  PowerUpBench sst("bf-aai-word");  // no deep power-down on this part
  sst.w.command(0xB9);
  EXPECT_TRUE(sst.h.has_violation(sim::ViolationKind::kSpiUnsupportedOpcode));
}

TEST(ChipRules, PowerCycleKeepsTheFlashAndEndsTheVolatileState) {
  PowerUpBench b("ef-dual-status");
  b.w.program(0x10, {0x12});
  b.w.command(0x06);
  b.w.command(0xB9);
  b.h.machine().power_off();
  EXPECT_TRUE(b.h.machine().powered_off());
  b.h.machine().power_on();
  EXPECT_FALSE(b.h.machine().powered_off());
  EXPECT_FALSE(b.h.machine().flash_mode());
  EXPECT_FALSE(b.h.machine().spi().asleep());
  b.w.enter_flash();
  EXPECT_EQ(b.w.status(), 0x00);  // no latch after power-up
  EXPECT_EQ(b.h.flash()[0x10], 0x12);
  b.h.expect_no_violations();
}

}  // namespace
