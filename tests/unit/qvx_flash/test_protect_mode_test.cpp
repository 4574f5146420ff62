// The test mode (/T) and the protect mode (/PB) on the flash parts they
// treat differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvx/modes/flash_mode.h"
#include "qvx/modes/test_protect_modes.h"
#include "sim/host/sim_machine.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"
#include "tests/unit/sim/wire.h"

namespace {

using qvx::RunOptions;
using tests::has;
using tests::marks;
using tests::QvxSim;
using tests::text_head;
using tests::texts::printed;
using tests::texts::raw;

// The 0xBF parts power up with their whole array protected; a flash run
// opens them (0x50 just before 0x01 with 0x00). This does the same by hand
// and forgets the traffic, for the modes that have no unprotect step.
void open_protection(QvxSim& q) {
  tests::Wire w(q.sim.machine());
  w.enter_flash();
  w.command(0x50);
  w.begin(0x01);
  w.put(0x00);
  w.end();
  w.wait_ready();
  w.send(0xFC);
  ASSERT_EQ(q.sim.machine().spi().peek_status(), 0x00);
  ASSERT_FALSE(q.sim.machine().flash_mode());
  q.sim.recorder().clear();
}

TEST(TestMode, WritesOnePageOf0x88AtAddressZero) {
  // The 256 bytes go out as one page program: a part with smaller pages
  // wraps them onto its first page (one byte on the byte-program part).
  struct Case {
    const char* preset;
    size_t written;
  };
  const Case cases[] = {
      {"ef-dual-status", 256}, {"c8-plain", 256}, {"bf-aai-word", 1}, {"c2-page32", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    QvxSim q(tests::machine_with(c.preset));
    if (q.sim.machine().spi().peek_status() != 0) open_protection(q);
    RunOptions options;
    options.t = true;
    options.pb = true;  // /T /PB: the test mode is what runs
    options.j = false;
    EXPECT_EQ(qvx::test_mode(q.env, options), 0);
    const auto flash = q.flash();
    for (size_t i = 0; i < c.written; ++i) ASSERT_EQ(flash[i], 0x88) << i;
    for (size_t i = c.written; i < 4096; ++i) ASSERT_EQ(flash[i], 0xFF) << i;
    EXPECT_TRUE(std::equal(q.initial.begin() + 4096, q.initial.end(), flash.begin() + 4096));
    const std::string out = q.console.output();
    EXPECT_TRUE(has(out, raw("qvx.entry.send_kbc_ad") + raw("qvx.entry.send_ec_dc") +
                             raw("qvx.entry.read_ec_data") + raw("qvx.entry.ack_ok") +
                             raw("qvx.flash.area_erase") + marks(16) + raw("qvx.flash.erase_ok") +
                             raw("qvx.flash.program") + marks(16) + raw("qvx.flash.test_ok")))
        << out;
    EXPECT_FALSE(has(out, text_head("qvx.identify.id_start")));
    EXPECT_FALSE(has(out, text_head("qvx.identify.id_end")));
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    EXPECT_EQ(q.kbc_commands(), (std::vector<uint8_t>{0xAD, 0xAE}));
    EXPECT_TRUE(q.sim.no_violations());
  }
}

TEST(TestMode, OnAPartProtectedFromPowerUpNothingIsWrittenAndNothingReadBack) {
  // The mode identifies nothing, opens nothing and reads nothing back, so
  // " -- Test OK." says the commands went out, not that the page took them.
  QvxSim q(tests::machine_with("bf-aai-word"));
  ASSERT_EQ(q.sim.machine().spi().peek_status(), 0x1C);
  RunOptions options;
  options.t = true;
  EXPECT_EQ(qvx::test_mode(q.env, options), 0);
  EXPECT_EQ(q.flash(), q.initial);
  EXPECT_TRUE(has(q.console.output(), raw("qvx.flash.test_ok")));
}

TEST(TestMode, KPrintsTheKeyboardLineButSendsNothingToIt) {
  QvxSim q(tests::machine_with("ef-dual-status"));
  RunOptions options;
  options.t = true;
  options.k = true;
  EXPECT_EQ(qvx::test_mode(q.env, options), 0);
  EXPECT_TRUE(has(q.console.output(), raw("qvx.entry.send_kbc_ad")));
  EXPECT_TRUE(q.kbc_commands().empty());
  EXPECT_TRUE(q.sim.no_violations());
}

TEST(TestMode, OlderChipsGetTheirPreparatoryCommand) {
  struct Case {
    uint16_t chip;
    bool e;
    std::vector<uint8_t> ec;
  };
  std::vector<Case> cases = {{0x8528, true, {0xDC, 0xFC}}};
  for (const uint16_t chip : sim::kChipsWantingPrep) {
    cases.push_back({chip, false, {0xDE, 0xDC, 0xFC}});
    cases.push_back({chip, true, {0xDD, 0xDC, 0xFC}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(tests::chip_name(c.chip) + (c.e ? " /e" : ""));
    auto machine = tests::machine_with("ef-dual-status");
    machine.config.chip_id = c.chip;
    machine.config.prep_required = sim::chip_needs_flash_prep(c.chip);
    QvxSim q(machine, {.chip_id = c.chip});
    RunOptions options;
    options.t = true;
    options.e = c.e;
    EXPECT_EQ(qvx::test_mode(q.env, options), 0);
    EXPECT_EQ(q.ec_commands(), c.ec);
    EXPECT_EQ(q.flash()[0], 0x88);
    EXPECT_TRUE(q.sim.no_violations());
  }
}

TEST(ProtectMode, WritesTheStatusBytesOfEachManufacturer) {
  struct Case {
    const char* preset;
    std::vector<uint8_t> opcodes_before_write;  // after the identification
    uint8_t mask;
    uint8_t status;
  };
  const Case cases[] = {
      // 0xEF: status 2 read and written back, the write armed by 0x06 alone.
      {"ef-dual-status", {0x05, 0x06, 0x05, 0x05, 0x05, 0x35, 0x05, 0x01}, 0x7C, 0x64},
      {"c2-page32", {0x05, 0x06, 0x05, 0x05, 0x05, 0x01}, 0x0C, 0x04},
      {"c2-page256", {0x05, 0x06, 0x05, 0x05, 0x05, 0x01}, 0x0C, 0x04},
      {"c8-plain", {0x05, 0x06, 0x05, 0x05, 0x05, 0x01}, 0x7C, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    QvxSim q(tests::machine_with(c.preset));
    const uint8_t status2 = q.sim.machine().spi().status2();
    RunOptions options;
    options.pb = true;
    options.j = true;  // plays no part: the exit is always 0xFC
    EXPECT_EQ(qvx::protect_mode(q.env, options), 0);
    EXPECT_EQ(q.sim.machine().spi().peek_status() & c.mask, c.status);
    EXPECT_EQ(q.sim.machine().spi().status2(), status2);
    auto opcodes = q.spi_opcodes();
    // Identification first (ready wait, 0x9F), then the protection.
    ASSERT_GE(opcodes.size(), 2u + c.opcodes_before_write.size());
    EXPECT_EQ(opcodes[1], 0x9F);
    const std::vector<uint8_t> protect(opcodes.begin() + 2, opcodes.end());
    ASSERT_GE(protect.size(), c.opcodes_before_write.size());
    EXPECT_EQ(
        std::vector<uint8_t>(protect.begin(), protect.begin() + c.opcodes_before_write.size()),
        c.opcodes_before_write);
    const std::string out = q.console.output();
    const std::string& status = raw("qvx.flash.status_register");
    EXPECT_TRUE(has(out, raw("qvx.flash.protect_done") + status.substr(0, status.find('%'))))
        << out;
    EXPECT_TRUE(has(out, raw("qvx.identify.id_start")));
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    EXPECT_EQ(q.kbc_commands(), (std::vector<uint8_t>{0xAD, 0xAE}));
    EXPECT_TRUE(q.sim.no_violations());
  }
}

TEST(ProtectMode, TheEfBootBlockProtectionOutlastsAPowerCycle) {
  // With 0x50 just before 0x01 the part would write only its volatile
  // status bits: protected until the next power-off (docs/decisions.md).
  QvxSim q(tests::machine_with("ef-dual-status"));
  RunOptions options;
  options.pb = true;
  ASSERT_EQ(qvx::protect_mode(q.env, options), 0);
  EXPECT_TRUE(has(q.console.output(), printed("qvx.flash.status_register", 0x64)));
  sim::Machine& m = q.sim.machine();
  m.power_off();
  m.power_on();
  EXPECT_EQ(m.spi().peek_status(), 0x64);
  EXPECT_TRUE(m.spi().protected_address(0x0000));
  EXPECT_TRUE(m.spi().protected_address(0x0FFF));
  EXPECT_FALSE(m.spi().protected_address(0x1000));
  EXPECT_TRUE(q.sim.no_violations());
  // And what the flash holds at address 0 survives a run of the test mode.
  RunOptions test;
  test.t = true;
  ASSERT_EQ(qvx::test_mode(q.env, test), 0);
  EXPECT_EQ(q.flash(), q.initial);
}

TEST(ProtectMode, OnTheSstParts0x50GoesJustBeforeTheStatusWrite) {
  // These parts take 0x50 only as the command just before 0x01: a status
  // read between them (the ready wait) would spend it and the chip would
  // refuse the write while the screen still said "Done". Both from the
  // power-up state (whole array protected) and from an opened chip.
  for (const char* preset : {"bf-aai-word", "bf-aai-byte"}) {
    for (bool opened : {false, true}) {
      SCOPED_TRACE(std::string(preset) + (opened ? " opened" : " from power-up"));
      QvxSim q(tests::machine_with(preset));
      if (opened) open_protection(q);
      RunOptions options;
      options.pb = true;
      EXPECT_EQ(qvx::protect_mode(q.env, options), 0);
      const auto opcodes = q.spi_opcodes();
      const std::vector<uint8_t> enabled = {0x50, 0x01};
      EXPECT_NE(std::search(opcodes.begin(), opcodes.end(), enabled.begin(), enabled.end()),
                opcodes.end());
      EXPECT_EQ(q.sim.machine().spi().peek_status(), 0x04);  // block protect 0 only
      EXPECT_TRUE(q.sim.no_violations());
      EXPECT_TRUE(has(q.console.output(),
                      raw("qvx.flash.protect_done") + printed("qvx.flash.status_register", 0x4)));
    }
  }
}

TEST(ProtectMode, ALaterFlashRunClearsTheProtection) {
  QvxSim q(tests::machine_with("ef-dual-status"));
  RunOptions protect;
  protect.pb = true;
  ASSERT_EQ(qvx::protect_mode(q.env, protect), 0);
  const auto image = tests::make_image(64 * 1024);
  q.files.files["ec.bin"] = image;
  RunOptions flash;
  flash.image_path = "ec.bin";
  EXPECT_EQ(qvx::flash_mode(q.env, flash), 0);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), q.sim.flash()));
  EXPECT_TRUE(q.sim.no_violations());
}

TEST(ProtectMode, StuckBusyFailsWithoutTheDoneLine) {
  auto machine = tests::machine_with("ef-dual-status");
  machine.faults.stuck_busy = true;
  machine.config.access_ns = 100'000;
  QvxSim q(machine);
  RunOptions options;
  options.pb = true;
  EXPECT_EQ(qvx::protect_mode(q.env, options), 1);
  EXPECT_FALSE(has(q.console.output(), text_head("qvx.flash.protect_done")));
  EXPECT_TRUE(has(q.console.output(), tests::stop_line("time_out", "flash_busy")));
  EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
  EXPECT_FALSE(q.sim.machine().flash_mode());
}

// After a wrong answer to 0xDC nothing read from the EC can be trusted:
// neither mode erases, programs or writes a status register; flash mode is
// left with 0xFC and the keyboard given back unless /k.
TEST(TestAndProtectModes, AWrongAcknowledgementStopsBeforeAnyWrite) {
  struct Case {
    const char* name;
    int (*mode)(qvx::QvxEnv&, const RunOptions&);
    RunOptions options;
    const char* untouched;  // its slot in qvx.entry
  };
  const Case cases[] = {
      {"/T", qvx::test_mode, {.t = true}, "nothing_erased"},
      {"/T /k", qvx::test_mode, {.t = true, .k = true}, "nothing_erased"},
      {"/PB", qvx::protect_mode, {.pb = true}, "not_protected"},
      {"/PB /j", qvx::protect_mode, {.pb = true, .j = true}, "not_protected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = tests::machine_with("ef-dual-status");
    machine.faults.ack_noise = 1;  // a stray byte comes before the 0x33
    QvxSim q(machine);
    const uint8_t status = q.sim.machine().spi().peek_status();
    EXPECT_EQ(c.mode(q.env, c.options), 1);
    const std::string out = q.console.output();
    const std::string line = printed("qvx.entry.wrong_ack_fail", 0xA5, 0x33,
                                     raw(std::string("qvx.entry.") + c.untouched).c_str());
    const std::string state =
        printed("qvx.state.line", raw("qvx.state.earlier_mode").c_str(),
                raw("qvx.state.earlier_flash").c_str(), raw("qvx.state.earlier_left").c_str());
    EXPECT_TRUE(has(out, raw("qvx.entry.ack_fail") + line + state)) << out;
    EXPECT_EQ(out.find(state) + state.size(), out.size()) << out;
    EXPECT_TRUE(q.spi_opcodes().empty());
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_EQ(q.sim.machine().spi().peek_status(), status);
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    const std::vector<uint8_t> kbc =
        c.options.k ? std::vector<uint8_t>{} : std::vector<uint8_t>{0xAD, 0xAE};
    EXPECT_EQ(q.kbc_commands(), kbc);
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_TRUE(q.sim.no_violations()) << q.sim.recorder().violations_text();
    EXPECT_EQ(q.env.result.outcome, ec::RunOutcome::refused);
    EXPECT_EQ(q.env.result.reason, tests::trimmed(line));
  }
}

}  // namespace
