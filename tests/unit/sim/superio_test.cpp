// The Super I/O side of the simulated notebook: floating bus, configuration
// space position, entry key and exit, chip identifier, the PMC channel that
// answers only where logical device 0x11 puts it, and the indirect access.
#include <gtest/gtest.h>

#include "sim/host/settings.h"
#include "tests/support/sim_harness.h"
#include "tests/unit/sim/wire.h"

namespace {

using tests::SimHarness;

// Starts from the default options and applies one setting given as text, so a test built on it
// differs from the default machine in that setting alone.
sim::Options with(const std::string& key, const std::string& value) {
  sim::Options options;
  sim::apply_setting(options, key, value);
  return options;
}

TEST(SimBus, UndecodedPortsFloatAndIgnoreWrites) {
  SimHarness h;
  // 0x202 and 0x206 float here because the channel has not been relocated; the relocation test
  // below expects them to answer. 0x4E and 0x4F float because the default configuration space sits
  // at 0x2E.
  for (uint16_t port : {0x00, 0x80, 0x202, 0x206, 0x4E, 0x4F, 0x304, 0xFFFF}) {
    h.machine().write(port, 0x00);
    EXPECT_EQ(h.machine().read(port), 0xFF) << "port " << port;
  }
  h.expect_no_violations();
}

TEST(SimBus, EveryAccessCostsModelledTime) {
  SimHarness h;
  const uint64_t before = h.machine().now_us();
  // Ten reads at the default cost take 10 us, one each. The pause then adds 1500 us without
  // counting as an access, hence 1510 us but still 10 accesses.
  for (int i = 0; i < 10; ++i) h.machine().read(0x80);
  EXPECT_EQ(h.machine().now_us() - before, 10u);
  h.clock().pause_us(1500);
  EXPECT_EQ(h.machine().now_us() - before, 1510u);
  EXPECT_EQ(h.machine().access_count(), 10u);
}

TEST(SimSuperIo, ChipIdentifierRegistersAndReadOnly) {
  sim::Options options;
  // The identifier reads back high byte first: 0x5D from register 0x20, 0x14 from 0x21.
  options.config.chip_id = 0x5D14;
  SimHarness h(options);
  tests::Wire w(h.machine());
  EXPECT_EQ(w.sio_read(0x20), 0x5D);
  EXPECT_EQ(w.sio_read(0x21), 0x14);
  w.sio_write(0x20, 0x00);
  EXPECT_EQ(w.sio_read(0x20), 0x5D);
}

TEST(SimSuperIo, RelocationMovesTheChannelAndRestoreMovesItBack) {
  SimHarness h;
  tests::Wire w(h.machine());
  EXPECT_EQ(h.machine().read(0x66) & 0x03, 0x00);  // channel idle at 0x62/0x66
  w.relocate();
  EXPECT_EQ(h.machine().ec_data_port(), 0x202);
  EXPECT_EQ(h.machine().ec_command_port(), 0x206);
  // The channel answers in one place at a time, so its old ports must float once it has moved.
  EXPECT_EQ(h.machine().read(0x66), 0xFF);
  EXPECT_EQ(h.machine().read(0x62), 0xFF);
  EXPECT_EQ(h.machine().read(0x206) & 0x03, 0x00);
  // The channel really works at its new place.
  tests::Wire moved(h.machine(), 0x202, 0x206);
  moved.enter_flash();
  EXPECT_TRUE(h.machine().flash_mode());
  // Has to go out before the restore, since 0x202/0x206 stop answering after it.
  moved.send(0xFC);
  w.restore();
  EXPECT_EQ(h.machine().read(0x206), 0xFF);
  EXPECT_EQ(h.machine().read(0x66) & 0x03, 0x00);
  EXPECT_EQ(h.machine().ec_command_port(), 0x66);
  // The restore leaves logical device 0x0F and register 0x23 as relocation set them.
  EXPECT_EQ(h.machine().superio().reg(0x0F, 0x30), 0x01);
  EXPECT_EQ(h.machine().superio().global(0x23), 0x01);
  h.expect_no_violations();
}

TEST(SimSuperIo, WrongRelocationLeavesTheToolTalkingToFloatingBus) {
  SimHarness h;
  tests::Wire w(h.machine());
  // Bases written for logical device 0x0F instead of 0x11: the channel does not move.
  w.sio_write(0x07, 0x0F);
  // Register 0x07 chose the device these writes go to. 0x60/0x61 hold the high and low byte of the
  // data port base (0x0202), 0x62/0x63 those of the command port base (0x0206).
  w.sio_write(0x60, 0x02);
  w.sio_write(0x61, 0x02);
  w.sio_write(0x62, 0x02);
  w.sio_write(0x63, 0x06);
  EXPECT_EQ(h.machine().read(0x206), 0xFF);
  // Bases right but the device left deactivated: nothing answers anywhere.
  w.sio_write(0x07, 0x11);
  w.sio_write(0x30, 0x00);
  w.sio_write(0x60, 0x02);
  w.sio_write(0x61, 0x02);
  w.sio_write(0x62, 0x02);
  w.sio_write(0x63, 0x06);
  EXPECT_EQ(h.machine().read(0x206), 0xFF);
  EXPECT_EQ(h.machine().read(0x66), 0xFF);
  EXPECT_FALSE(h.machine().ec_channel_active());
}

TEST(SimSuperIo, ExitClosesTheSpaceUntilTheEntryKey) {
  SimHarness h;
  tests::Wire w(h.machine());
  // Writing 0x02 to register 0x02 closes the space; the entry key is then needed to reach any
  // register.
  w.sio_write(0x02, 0x02);
  EXPECT_FALSE(h.machine().superio().config_open());
  EXPECT_EQ(w.sio_read(0x20), 0xFF);
  w.sio_write(0x07, 0x11);  // ignored while closed
  w.sio_write(0x30, 0x00);
  // Shows that both writes were dropped: had they landed, device 0x11 would be deactivated and the
  // channel gone.
  EXPECT_TRUE(h.machine().ec_channel_active());
  // The 0x4E key does not open a space that sits at 0x2E.
  for (uint8_t b : {0x87, 0x01, 0x55, 0xAA}) h.machine().write(0x2E, b);
  EXPECT_EQ(w.sio_read(0x20), 0xFF);
  // The two keys differ only in the last byte: 0x55 opens a space at 0x2E, 0xAA one at 0x4E.
  for (uint8_t b : {0x87, 0x01, 0x55, 0x55}) h.machine().write(0x2E, b);
  EXPECT_EQ(w.sio_read(0x20), 0x85);
  EXPECT_EQ(w.sio_read(0x21), 0x28);
}

TEST(SimSuperIo, ClosedAtPowerOnNeedsTheKeyForItsPort) {
  sim::Options options = with("config_closed", "1");
  options.sio = "4e";
  SimHarness h(options);
  tests::Wire w(h.machine());
  EXPECT_EQ(w.sio_read(0x20, 0x4E), 0xFF);
  EXPECT_EQ(w.sio_read(0x20, 0x2E), 0xFF);  // nothing at 0x2E at all
  // This is the key for 0x2E, so the space at 0x4E must stay closed.
  for (uint8_t b : {0x87, 0x01, 0x55, 0x55}) h.machine().write(0x4E, b);
  EXPECT_EQ(w.sio_read(0x20, 0x4E), 0xFF);
  // A broken key start is forgiven when the next byte starts it again.
  for (uint8_t b : {0x87, 0x87, 0x01, 0x55, 0xAA}) h.machine().write(0x4E, b);
  EXPECT_EQ(w.sio_read(0x20, 0x4E), 0x85);
}

TEST(SimSuperIo, AbsentConfigurationSpaceKeepsTheChannelAtItsDefault) {
  SimHarness h(with("sio", "none"));
  tests::Wire w(h.machine());
  EXPECT_EQ(w.sio_read(0x20, 0x2E), 0xFF);
  EXPECT_EQ(w.sio_read(0x20, 0x4E), 0xFF);
  // With no registers to relocate through, entering flash mode without a violation shows that the
  // default ports answer.
  w.enter_flash();
  h.expect_no_violations();
}

TEST(SimSuperIo, NoEcMeansEveryPortFloats) {
  SimHarness h(with("no_ec", "1"));
  for (uint16_t port : {0x2F, 0x62, 0x66, 0x60, 0x64, 0x21, 0x301}) {
    EXPECT_EQ(h.machine().read(port), 0xFF) << port;
  }
}

TEST(SimSuperIo, IndirectAccessReachesTheWindowRegisters) {
  SimHarness h;
  tests::Wire w(h.machine());
  w.ec_write(0x103E, 0x0F);
  w.ec_write(0x103D, 0xFF);
  EXPECT_EQ(w.ec_read(0x103E), 0x0F);
  EXPECT_EQ(w.ec_read(0x103D), 0xFF);
  // The EC keeps the last address in IND_EC_ADDR_HI/LO.
  EXPECT_EQ(w.sio_read(0x2E), 0x12);
  w.m.write(0x2E, 0x2E);
  w.m.write(0x2F, 0x11);
  w.m.write(0x2E, 0x2F);
  // High byte of 0x103D, the last address used.
  EXPECT_EQ(w.m.read(0x2F), 0x10);
}

// Sets the window address from the top byte down; a1 = 0xFD gives 0x0FFFFDFF. Only a1 varies
// between uses: 0xFD passes bytes written to 0x103F on to the flash, 0xFE ends the transaction.
void select_window(tests::Wire& w, uint8_t a1) {
  w.ec_write(0x103E, 0x0F);
  w.ec_write(0x103D, 0xFF);
  w.ec_write(0x103C, a1);
  w.ec_write(0x103B, 0xFF);
}

std::vector<uint8_t> window_jedec(tests::Wire& w, uint8_t opcode, int dummies, int n) {
  // Ends any transaction still open, so that the opcode is the first byte of a new one.
  select_window(w, 0xFE);
  w.ec_write(0x103F, 0x00);
  select_window(w, 0xFD);
  w.ec_write(0x103F, opcode);
  for (int i = 0; i < dummies; ++i) w.ec_write(0x103F, 0x00);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) {
    // The write clocks one byte through the flash and the read fetches what came back. The read
    // clocks nothing itself, which is why the test expects a count of 3 for three bytes.
    w.ec_write(0x103F, 0x00);
    bytes.push_back(w.ec_read(0x103F));
  }
  // Without this closing access the chip would stay selected, which the caller checks. Clearing
  // 0x103E and 0x103D then takes the address off the window.
  select_window(w, 0xFE);
  w.ec_write(0x103F, 0x00);
  w.ec_write(0x103E, 0x00);
  w.ec_write(0x103D, 0x00);
  return bytes;
}

TEST(SimSuperIo, JedecReadThroughTheWindowWithoutFlashMode) {
  struct Case {
    const char* preset;
    std::vector<uint8_t> id;
  };
  // The zeros for bf-aai-byte are a real answer, as a floating bus would read 0xFF.
  const Case cases[] = {{"ef-dual-status", {0xEF, 0x40, 0x14}},
                        {"bf-aai-word", {0xBF, 0x25, 0x8E}},
                        {"bf-aai-byte", {0x00, 0x00, 0x00}},
                        {"c2-page32", {0xC2, 0x22, 0x10}},
                        {"qve-eflash", {0xFF, 0xFF, 0xFE}}};
  for (const Case& c : cases) {
    SimHarness h(c.preset);
    tests::Wire w(h.machine());
    EXPECT_EQ(window_jedec(w, 0x9F, 0, 3), c.id) << c.preset;
    EXPECT_FALSE(h.machine().flash_mode());
    EXPECT_FALSE(h.machine().spi().selected());
    EXPECT_EQ(w.ec_read(0x103E), 0x00);
    EXPECT_TRUE(h.no_violations()) << c.preset;
    const auto spi = h.recorder().events_of(sim::EventKind::kSpiTransaction);
    ASSERT_FALSE(spi.empty());
    EXPECT_EQ(spi.back().a, 0x9F);
    // Data bytes only; the opcode is logged separately in a.
    EXPECT_EQ(spi.back().count, 3u);
    EXPECT_TRUE(spi.back().b & sim::kSpiViaWindow);
  }
}

}  // namespace
