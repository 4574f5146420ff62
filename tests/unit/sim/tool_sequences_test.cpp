// The byte sequences the programs spell, exactly as the protocol lists them,
// are accepted with no violation and do what they promise.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/sim_harness.h"
#include "tests/unit/sim/wire.h"

namespace {

using tests::SimHarness;

// ec_send_command of the Windows and UEFI tools: OBF clear, IBF clear, write, IBF clear.
void send_command(tests::Wire& w, uint8_t value) {
  while (w.m.read(w.command_port) & 0x01) {
  }
  w.send(value);
}

void spi_command(tests::Wire& w, uint8_t opcode) {
  for (uint8_t b : {uint8_t{0x01}, uint8_t{0x02}, opcode}) send_command(w, b);
}

void spi_address(tests::Wire& w, uint32_t a) {
  for (int shift : {16, 8, 0}) {
    send_command(w, 0x03);
    send_command(w, static_cast<uint8_t>(a >> shift));
  }
}

uint8_t spi_read_byte(tests::Wire& w) {
  send_command(w, 0x04);
  return w.receive();
}

TEST(SimToolSequences, FlashRunAsTheWindowsAndUefiToolsSpellIt) {
  for (bool uefi : {false, true}) {
    SimHarness h;
    tests::Wire w(h.machine(), 0x202, 0x206);
    w.relocate();
    send_command(w, 0xDC);
    while (w.receive() != 0x33) {
    }
    send_command(w, 0x91);
    h.clock().pause_us(200000);
    std::vector<uint8_t> image(0x2000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    for (uint32_t a = 0; a < image.size(); a += 0x1000) {
      spi_command(w, 0x06);
      spi_command(w, 0x20);
      spi_address(w, a);
      do {
        spi_command(w, 0x05);
      } while (spi_read_byte(w) & 0x01);
      send_command(w, 0x01);
    }
    for (uint32_t a = 0; a < image.size(); a += 0x100) {
      spi_command(w, 0x06);
      spi_command(w, 0x02);
      spi_address(w, a);
      for (uint32_t j = 0; j < 256; ++j) {
        send_command(w, 0x03);
        send_command(w, image[a + j]);
      }
      spi_command(w, 0x05);
      while (spi_read_byte(w) & 0x01) {
      }
      if (!uefi) send_command(w, 0x01);
    }
    spi_command(w, 0x03);
    spi_address(w, 0);
    for (uint32_t i = 0; i < image.size(); ++i) ASSERT_EQ(spi_read_byte(w), image[i]) << i;
    for (uint8_t b : {0x01, 0x05, 0xFC}) send_command(w, b);
    h.clock().pause_us(200000);
    send_command(w, 0xA0);
    w.restore();
    EXPECT_EQ(h.machine().ec().outcome(), sim::FlashOutcome::kDone);
    EXPECT_FALSE(h.machine().flash_mode());
    EXPECT_EQ(h.machine().ec_command_port(), 0x66);
    EXPECT_TRUE(h.no_violations()) << (uefi ? "UEFI form" : "Windows form");
  }
}

TEST(SimToolSequences, UtilityWriteEnableAndReadyPollOnEverySst) {
  // spi_write_enable and wait_spi_ready of the utility, with 0x50 for 0xBF.
  for (const char* preset : {"bf-aai-word", "bf-aai-byte"}) {
    SimHarness h(preset);
    tests::Wire w(h.machine());
    w.send(0xDC);
    EXPECT_EQ(w.receive(), 0x33);
    w.wait_ready();
    w.begin(0x06);
    w.begin(0x50);
    w.begin(0x05);
    while ((w.get() & 0x03) != 0x02) {
    }
    w.end();
    // Unprotect: 0x50 again, just before the status write of 0x00 (the
    // status reads above spent the first one).
    w.begin(0x50);
    w.begin(0x01);
    w.put(0x00);
    w.wait_ready();
    w.wait_ready();
    w.send(0xFE);
    EXPECT_TRUE(h.no_violations()) << preset;
  }
}

TEST(SimToolSequences, ReadyPollSeesBusyThenLatchThenDone) {
  sim::Options options;
  options.config.min_busy_reads = 2;
  options.config.access_ns = 1000000;
  SimHarness h(options);
  tests::Wire w(h.machine());
  w.enter_flash();
  w.command(0x06);
  w.begin(0x01);
  w.put(0x00);
  w.send(0x01);  // wait_spi_ready's FOLLOW_ENABLE starts the status write
  w.send(0x02);
  w.send(0x05);
  EXPECT_EQ(w.get(), 0x03);
  EXPECT_EQ(w.get(), 0x03);
  EXPECT_EQ(w.get(), 0x00);
  w.end();
  h.expect_no_violations();
}

}  // namespace
