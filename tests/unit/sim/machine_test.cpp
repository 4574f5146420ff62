// The rest of the notebook (keyboard controller, auxiliary ports, interrupt
// mask, BRAM, power-off) and the host side: creation errors, describe, and
// a saved machine that loads back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/host/settings.h"
#include "tests/support/sim_harness.h"
#include "tests/unit/sim/wire.h"

namespace {

using tests::SimHarness;
namespace fs = std::filesystem;

// Drains the output buffer by reading 0x60 while bit 0 of 0x64 is set, waits for bit 1 to clear,
// and only then writes the command. The last wait lets the command be taken before the caller
// looks at its effect. Each loop gives up after 100 polls, so a bit that never clears shows as a
// failed expectation and not as a hang.
void kbc_command(sim::Machine& m, uint8_t value) {
  for (int i = 0; i < 100 && (m.read(0x64) & 0x01); ++i) m.read(0x60);
  for (int i = 0; i < 100 && (m.read(0x64) & 0x02); ++i) {
  }
  m.write(0x64, value);
  for (int i = 0; i < 100 && (m.read(0x64) & 0x02); ++i) {
  }
}

// Two machines start from the same two pending bytes: the first goes through kbc_command, the
// second writes its command straight away.
TEST(SimKbc, PendingBytesMustBeDrainedBeforeACommand) {
  sim::Options options;
  sim::apply_setting(options, "kbc_pending", "fa,aa");
  SimHarness h(options);
  sim::Machine& m = h.machine();
  kbc_command(m, 0xAD);
  EXPECT_FALSE(m.kbc().keyboard_enabled());
  kbc_command(m, 0xAE);
  EXPECT_TRUE(m.kbc().keyboard_enabled());
  // Also shows that the drain stopped in time, since one read of 0x60 too many is a violation, as
  // the careless machine shows below.
  h.expect_no_violations();
  const auto commands = h.recorder().events_of(sim::EventKind::kKbcCommand);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].a, 0xAD);

  SimHarness careless(options);
  careless.machine().write(0x64, 0xAD);
  EXPECT_TRUE(careless.has_violation(sim::ViolationKind::kKbcOutputPending));
  // The early command did not discard the pending bytes: they still come out in the order they
  // were set.
  EXPECT_EQ(careless.machine().read(0x60), 0xFA);
  EXPECT_EQ(careless.machine().read(0x60), 0xAA);
  // The third read finds the two-byte queue empty, which is a violation of its own kind.
  careless.machine().read(0x60);
  EXPECT_TRUE(careless.has_violation(sim::ViolationKind::kKbcDataReadObfClear));
}

TEST(SimMisc, AuxiliaryPairInterruptMaskAndPorts302And303) {
  sim::Options options;
  options.config.ssid = 0xBEEF;
  SimHarness h(options);
  sim::Machine& m = h.machine();
  // 0x300 takes an index and 0x301 returns the byte: index 0x0C gives the high half of the ssid,
  // 0x0B the low half.
  m.write(0x300, 0x0C);
  EXPECT_EQ(m.read(0x301), 0xBE);
  m.write(0x300, 0x0B);
  EXPECT_EQ(m.read(0x301), 0xEF);
  EXPECT_EQ(m.read(0x21), 0xB8);
  // Read, change, write back keeps the other mask bits: 0xB8 | 0x02 = 0xBA.
  m.write(0x21, m.read(0x21) | 0x02);
  EXPECT_EQ(m.pic_mask(), 0xBA);
  m.write(0x302, 0x13);
  m.write(0x303, 0x32);
  m.write(0x302, 0x12);
  m.write(0x303, 0x40);
  EXPECT_EQ(m.port_302(), 0x12);
  EXPECT_EQ(m.port_303_writes(), 2u);
  // What was written to 0x302 is kept for port_302() but does not read back on the bus.
  EXPECT_EQ(m.read(0x302), 0xFF);
  // The four writes to 0x302 and 0x303 are the ones counted; those to 0x300 and 0x21 are not
  // recorded as this kind.
  EXPECT_EQ(h.recorder().events_of(sim::EventKind::kAuxWrite).size(), 4u);
  h.expect_no_violations();
}

TEST(SimMisc, BramBehindLogicalDevice0x10) {
  sim::Options options;
  sim::apply_setting(options, "bram_base", "0x0280");
  // Setting values are read as hex: "16" comes back below as 0x16, not as sixteen.
  sim::apply_setting(options, "fw_h", "16");
  sim::apply_setting(options, "fw_l", "42");
  SimHarness h(options);
  tests::Wire w(h.machine());
  // Register 0x07 selects the logical device, so it must be written before 0x60 and 0x61 are read
  // as that device's base, high byte first: 0x02 and 0x80 make 0x0280.
  w.sio_write(0x07, 0x10);
  const uint16_t base = static_cast<uint16_t>((w.sio_read(0x60) << 8) | w.sio_read(0x61));
  EXPECT_EQ(base, 0x0280);
  // The base port takes the index and base + 1 gives the data.
  h.machine().write(base, 0x10);
  EXPECT_EQ(h.machine().read(base + 1), 0x16);
  h.machine().write(base, 0x11);
  EXPECT_EQ(h.machine().read(base + 1), 0x42);
  EXPECT_EQ(h.machine().read(0x72), 0xFF);  // not at a guessed place
}

TEST(SimMisc, PowerOffStopsTheMachineAndLaterAccessesAreViolations) {
  SimHarness h;
  h.machine().power_off();
  EXPECT_TRUE(h.machine().powered_off());
  // A read after power-off still returns, with all bits set, and the misuse is recorded as a
  // violation.
  EXPECT_EQ(h.machine().read(0x66), 0xFF);
  EXPECT_TRUE(h.has_violation(sim::ViolationKind::kAccessAfterPowerOff));
}

// The modelled clock never runs backwards: the longest pauses, and pauses
// that add up past its end, leave it at its end.
TEST(SimMisc, TheModelledClockStopsAtItsEndInsteadOfWrapping) {
  SimHarness h;
  // The largest 32-bit count of microseconds must be scaled to nanoseconds in 64 bits: a 32-bit
  // product would lose its upper part.
  h.machine().pause_us(4294967295u);
  uint64_t before = h.machine().now_ns();
  EXPECT_EQ(before, 4294967295000u);
  // UINT64_MAX / 2000 us is 9223372036854775000 ns. Two of these end 1615 ns short of UINT64_MAX,
  // so the 4294967295000 ns already on the clock carry the second one past the end. A wrapped sum
  // would come out 1616 ns below the earlier reading, which the comparison with it would catch.
  h.machine().pause_us(UINT64_MAX / 2000);  // half the clock, in one pause
  h.machine().pause_us(UINT64_MAX / 2000);
  EXPECT_GE(h.machine().now_ns(), before);
  before = h.machine().now_ns();
  h.machine().pause_us(UINT64_MAX / 2000);
  EXPECT_EQ(h.machine().now_ns(), UINT64_MAX);
  // Here the conversion to nanoseconds overflows by itself, before anything is added; the read
  // that follows checks that the time an access takes does not wrap the clock either.
  h.machine().pause_us(UINT64_MAX);
  h.machine().read(0x66);
  EXPECT_EQ(h.machine().now_ns(), UINT64_MAX);
  EXPECT_GE(h.machine().now_us(), before / 1000);
}

TEST(SimHost, CreationErrorsAreClear) {
  sim::Options options;
  options.preset = "no-such-chip";
  EXPECT_THROW(sim::SimMachine::create(options), sim::Error);
  // The message must name the preset that was asked for. A create() that did not throw would pass
  // through this block unnoticed, so the EXPECT_THROW above is needed as well.
  try {
    sim::SimMachine::create(options);
  } catch (const sim::Error& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-chip"), std::string::npos);
  }
  // Options are reset before each new case, so that an earlier bad value cannot be what makes
  // create() throw.
  options = {};
  options.image = "/nonexistent/image.bin";
  EXPECT_THROW(sim::SimMachine::create(options), sim::Error);
  options = {};
  options.sio = "3e";
  EXPECT_THROW(sim::SimMachine::create(options), sim::Error);
  options = {};
  options.preset = "c2-page32";
  // One byte more than the 64 KB part holds.
  options.image_bytes.assign(64 * 1024 + 1, 0);
  EXPECT_THROW(sim::SimMachine::create(options), sim::Error);
  EXPECT_THROW(sim::SimMachine::load("/nonexistent"), sim::Error);
  // These three are refused while the setting is parsed, before any machine is made: a value with
  // too many digits, an unknown key and an unknown word.
  EXPECT_THROW(sim::apply_setting(options, "ssid", "12345"), sim::Error);
  EXPECT_THROW(sim::apply_setting(options, "bogus", "1"), sim::Error);
  EXPECT_THROW(sim::apply_setting(options, "fault.ack", "maybe"), sim::Error);
}

// A stuck bit past the end of the part could never fire: refused, naming
// the setting, the address and the part; the last byte is taken.
TEST(SimHost, AStuckBitPastThePartIsRefused) {
  for (const char* key : {"fault.stuck_program", "fault.stuck_erase"}) {
    SCOPED_TRACE(key);
    sim::Options options;
    options.preset = "c2-page32";  // 64 KB
    // 0xffff is byte 65535, the last of the part; 0x10000 is the first one past it. The setting
    // itself is accepted either way, and create() compares it with the size of the chosen preset.
    sim::apply_setting(options, key, "ffff:01");
    EXPECT_NO_THROW(sim::SimMachine::create(options));
    sim::apply_setting(options, key, "10000:01");
    try {
      sim::SimMachine::create(options);
      ADD_FAILURE() << "a stuck bit at 0x10000 was taken";
    } catch (const sim::Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string(key) +
                                           "=0x10000 is past the end of the 65536-byte flash of "
                                           "preset c2-page32: it could never fire");
    }
    // And by `ecsim set` on a machine already made.
    auto machine = sim::SimMachine::create({});
    // A copy is edited, so the machine keeps its own faults. Parsing accepts the address again,
    // and the check against the chip refuses it.
    sim::Faults faults = machine->machine().faults();
    sim::apply_fault_setting(faults, key, "ffffff:01");
    EXPECT_THROW(sim::check_faults_fit(faults, machine->machine().chip()), sim::Error);
  }
}

// A number the model holds only up to a bound is refused beyond it, with
// one line naming the setting, the bound and what was typed, never cut
// down to fit.
TEST(SimHost, SettingsWithABoundRefuseWhatIsBeyondIt) {
  // Each row holds a key, the largest value taken and one that is refused. Cutting to eight bits
  // would turn 256 into 0 and 300 into 44. The values for min_busy_reads and fault.die_after do
  // not even fit 64 bits, so the parser has to notice the overflow itself.
  const struct {
    const char* key;
    const char* most;
    const char* beyond;
  } cases[] = {
      {"fault.ack_noise", "30", "31"},
      {"ibf_reads", "255", "256"},
      {"obf_reads", "255", "300"},
      {"min_busy_reads", "255", "99999999999999999999"},
      {"access_ns", "1000000000", "1000000001"},
      {"fault.die_after", "18446744073709551615", "18446744073709551616"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    sim::Options options;
    EXPECT_NO_THROW(sim::apply_setting(options, c.key, c.most));
    // Taken after the accepted value and before the refused one. All six fields are compared
    // later, so a refusal that changed some other setting would show too.
    const sim::Options at_most = options;
    try {
      sim::apply_setting(options, c.key, c.beyond);
      ADD_FAILURE() << c.beyond << " was taken";
    } catch (const sim::Error& e) {
      const std::string line = e.what();
      EXPECT_EQ(line,
                std::string(c.key) + " must be at most " + c.most + ", not '" + c.beyond + "'");
    }
    // The refused value left the setting as it was.
    EXPECT_EQ(options.faults.ack_noise, at_most.faults.ack_noise);
    EXPECT_EQ(options.config.ibf_reads, at_most.config.ibf_reads);
    EXPECT_EQ(options.config.obf_reads, at_most.config.obf_reads);
    EXPECT_EQ(options.config.min_busy_reads, at_most.config.min_busy_reads);
    EXPECT_EQ(options.config.access_ns, at_most.config.access_ns);
    EXPECT_EQ(options.faults.die_after, at_most.faults.die_after);
  }
  sim::Options options;
  sim::apply_setting(options, "fault.ack_noise", "30");
  EXPECT_EQ(options.faults.ack_noise, 30);
  sim::apply_setting(options, "ibf_reads", "255");
  EXPECT_EQ(options.config.ibf_reads, 255);
  // A negative number must be refused, not wrapped round to a large unsigned one.
  EXPECT_THROW(sim::apply_setting(options, "ibf_reads", "-1"), sim::Error);
}

TEST(SimHost, PresetsAreFoundByNameOnly) {
  ASSERT_NE(sim::find_chip_preset("c2-page32"), nullptr);
  EXPECT_EQ(sim::find_chip_preset("c2-page32")->page_size, 32u);
  EXPECT_EQ(sim::find_chip_preset("no-such"), nullptr);
  // A leading part of an existing name does not match.
  EXPECT_EQ(sim::find_chip_preset("c2-page3"), nullptr);
  // Compares pointers: the default is the very entry that the lookup returns.
  EXPECT_EQ(sim::default_chip_preset(), sim::find_chip_preset("ef-dual-status"));
}

TEST(SimHost, TraceKeepsTheLastAccessesInOrder) {
  SimHarness h;
  // Five accesses go into room for three, so #3 to #5 remain and the oldest kept is the read of
  // 0x82. Numbering goes on over the dropped ones, which is why the write is still #5.
  h.enable_trace(3);
  for (uint16_t port : {0x80, 0x81, 0x82, 0x83}) h.machine().read(port);
  h.machine().write(0x84, 0x5A);
  ASSERT_EQ(h.recorder().trace().size(), 3u);
  EXPECT_EQ(h.recorder().trace().front().port, 0x82);
  EXPECT_NE(h.trace_text().find("#5 5us W 0x0084 <- 0x5A"), std::string::npos) << h.trace_text();
}

TEST(SimHost, ImageIsLoadedAtAddressZeroAndTheRestIsErased) {
  sim::Options options;
  options.image_bytes = {1, 2, 3};
  SimHarness h(options);
  EXPECT_EQ(h.flash()[0], 1);
  EXPECT_EQ(h.flash()[2], 3);
  EXPECT_EQ(h.flash()[3], 0xFF);
  EXPECT_EQ(h.flash_size(), 1024u * 1024u);
}

TEST(SimHost, DescribeShowsTheChannelAndState) {
  SimHarness h;
  const std::string text = h.sim().describe();
  // The newline at the end of each expected text pins the whole value, so that "flash_mode=0"
  // could not match a longer one.
  for (const char* line : {"ec_channel=0x62/0x66\n", "ec_data_port=0x62\n", "flash_mode=0\n",
                           "powered_off=0\n", "violations=0\n", "chip_id=0x8528\n",
                           "preset=ef-dual-status\n", "ssid=0x1234\n", "sio_port=0x2e\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // The channel shown follows the machine: after relocate() the new ports are reported.
  tests::Wire(h.machine()).relocate();
  EXPECT_NE(h.sim().describe().find("ec_channel=0x202/0x206\n"), std::string::npos);
  EXPECT_NE(sim::presets_text().find("qve-eflash"), std::string::npos);
}

// Gives each test a directory named after the test, cleared before and after it. SetUp does not
// create it, so a test either does so itself or leaves it to save().
class SimSaveLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sim_saveload_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Brings a machine into a state where as much as possible differs from a new one, saves and loads
// it, compares the two, and then drives both through the same steps to find state that describe()
// might not show.
TEST_F(SimSaveLoad, RoundTripKeepsEveryPieceOfState) {
  sim::Options options;
  options.preset = "bf-aai-word";
  options.config.chip_id = 0x8987;
  options.faults.ack_noise = 2;
  sim::apply_setting(options, "fault.stuck_program", "40:01");
  auto original = sim::SimMachine::create(options);
  sim::Machine& m = original->machine();
  tests::Wire w(m);
  w.relocate();
  // After relocate() the channel is at 0x202/0x206, so EC traffic needs a second Wire; the first
  // is still used for the Super I/O registers.
  tests::Wire moved(m, 0x202, 0x206);
  moved.send(0xDC);
  // 0xDC is answered with three bytes; the first two are read off to get to the one that is
  // checked.
  moved.receive();
  moved.receive();
  EXPECT_EQ(moved.receive(), 0x33);
  moved.command(0x50);  // the part powers up protected: open it first
  moved.begin(0x01);
  moved.put(0x00);
  moved.end();
  moved.wait_ready();
  moved.program(0x40, {0x00});  // one-byte program on this part
  moved.command(0x06);
  moved.command(0x50);
  moved.begin(0x01);
  moved.put(0x04);  // protect the top 64 KB
  moved.end();
  moved.wait_ready();
  moved.begin(0x03);  // leave a read transaction open across the save
  moved.address(0x40);
  m.write(0x21, 0xBA);
  m.write(0x303, 0x40);
  // Closes the Super I/O configuration, which is checked on the loaded machine below.
  w.sio_write(0x02, 0x02);
  original->save(dir_);
  const std::string before = original->describe();

  auto loaded = sim::SimMachine::load(dir_);
  EXPECT_EQ(loaded->describe(), before);
  sim::Machine& l = loaded->machine();
  // The program asked for 0x00, but the fault holds bit 0 at this address, so 0x01 stays.
  EXPECT_EQ(l.flash()[0x40], 0x01);  // stuck bit 0 would not program
  EXPECT_TRUE(l.flash_mode());
  EXPECT_EQ(l.ec_command_port(), 0x206);
  EXPECT_FALSE(l.superio().config_open());
  // The mask leaves only the protection bits, where the 0x04 written above must still stand.
  EXPECT_EQ(l.spi().peek_status() & 0x3C, 0x04);
  EXPECT_EQ(l.faults().stuck_count, 1);
  EXPECT_EQ(l.config().chip_id, 0x8987);
  EXPECT_EQ(l.now_ns(), m.now_ns());
  EXPECT_TRUE(std::equal(l.flash(), l.flash() + l.flash_size(), m.flash()));
  // Both machines go on the same way from here.
  tests::Wire a(m, 0x202, 0x206);
  // Both wires pick up the read transaction left open at 0x40; the loaded machine can only give
  // the same byte if the open transaction was saved with it.
  tests::Wire b(l, 0x202, 0x206);
  EXPECT_EQ(a.get(), b.get());
  a.end();
  b.end();
  // The EC restarts and the channel goes back to 0x62/0x66.
  for (tests::Wire* x : {&a, &b}) {
    // Both machines get the same accesses and the same pause, because their descriptions are
    // compared again afterwards.
    x->wait_ibf_clear();
    x->m.write(0x206, 0xFE);
    x->m.pause_us(10);
  }
  EXPECT_EQ(original->describe(), loaded->describe());
  // flash.bin holds one byte for each byte of the 1 MB part.
  EXPECT_EQ(fs::file_size(dir_ / "flash.bin"), 1024u * 1024u);
}

TEST_F(SimSaveLoad, ADirectoryThatIsNotAMachine) {
  fs::create_directories(dir_);
  // The directory exists but is empty.
  EXPECT_THROW(sim::SimMachine::load(dir_), sim::Error);
  { std::ofstream(dir_ / "flash.bin") << "x"; }
  { std::ofstream(dir_ / "machine.json") << "{\"format\": \"something else\"}"; }
  // Both files are now there, but the format named in machine.json is not that of a saved machine.
  EXPECT_THROW(sim::SimMachine::load(dir_), sim::Error);
  auto machine = sim::SimMachine::create({});
  // Saving replaces the two bad files, so that the shortened flash.bin is the one thing wrong in
  // the last load.
  machine->save(dir_);
  fs::resize_file(dir_ / "flash.bin", 1000);
  EXPECT_THROW(sim::SimMachine::load(dir_), sim::Error);
}

}  // namespace
