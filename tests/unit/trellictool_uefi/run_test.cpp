// Whole starts of the tool against the simulated notebook: the image is
// flashed, the verify decides between power-off and a return to the shell,
// and an EC that does not answer never gets its flash erased.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ec/flash_protocol.h"
#include "ec/flash_update.h"
#include "ec/spi_id.h"
#include "fake_firmware.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"
#include "support/sim_harness.h"
#include "trellictool_uefi/get_shell_protocol.h"
#include "trellictool_uefi/run_form.h"
#include "trellictool_uefi/shell_app_main.h"

namespace tests {
namespace {

using tests::texts::printed;
using tests::texts::raw;

// The text before a slot's first conversion: the head of each of its lines.
std::string head_of(const std::string& key) {
  const std::string& text = tests::texts::raw(key);
  return text.substr(0, text.find('%'));
}

constexpr size_t REGION = ec::FLASH_REGION_SIZE;

std::vector<uint8_t> pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

// A machine whose flash holds old contents (not erased), so that an erase
// or a program that did not happen shows.
sim::Options old_flash_machine() {
  sim::Options options;
  options.image_bytes = pattern(256 * 1024, 99);
  return options;
}

class RunTest : public ::testing::Test {
 protected:
  explicit RunTest(const sim::Options& options = old_flash_machine()) : sim(options) {
    trellictool_uefi::forget_shell_protocol();
    before.assign(sim.flash(), sim.flash() + sim.flash_size());
  }
  ~RunTest() override { trellictool_uefi::forget_shell_protocol(); }

  ec::EfiStatus start(std::vector<std::u16string> args, bool plan = false) {
    std::vector<char16_t*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const trellictool_uefi::ToolServices services{firmware, sim.ports(), sim.clock(),
                                                  console,  &result,     plan};
    return trellictool_uefi::start_tool(true, static_cast<int>(args.size()), argv.data(), services);
  }

  std::vector<uint8_t> flash(size_t from, size_t to) {
    return std::vector<uint8_t>(sim.flash() + from, sim.flash() + to);
  }

  // The channel is back at its reset position and the EC out of flash mode.
  void expect_channel_restored() {
    EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
    EXPECT_EQ(sim.machine().ec_command_port(), 0x66);
    EXPECT_FALSE(sim.machine().flash_mode());
  }

  tests::SimHarness sim;
  FakeFirmware firmware;
  tests::RecordingConsole console;
  std::vector<uint8_t> before;
  ec::RunResult result;
};

// The dry run: the image read and the part checked, then the plan; no
// EC command, no flash mode, no power-off, the buffer freed.
TEST_F(RunTest, APlanChecksThePartAndTheImageAndChangesNothing) {
  firmware.add_file(u"ec.bin", pattern(REGION, 4));
  EXPECT_EQ(start({u"TrellicToolUefi", u"ec.bin"}, true), ec::EFI_SUCCESS) << console.output();
  EXPECT_EQ(firmware.shutdown_calls, 0);
  EXPECT_EQ(flash(0, sim.flash_size()), before);
  EXPECT_TRUE(sim.recorder().events_of(sim::EventKind::kEcCommand).empty());
  EXPECT_EQ(firmware.live_allocations(), 0u);
  EXPECT_EQ(result.outcome, ec::RunOutcome::planned);
  const std::string out = console.output();
  EXPECT_NE(out.find(printed("plan.header")), std::string::npos) << out;
  EXPECT_NE(out.find(printed("plan.verify_range", 0, 0x17FFF)), std::string::npos) << out;
  EXPECT_NE(out.find(printed("trellictool_uefi.lines.plan_then")), std::string::npos) << out;
  EXPECT_NE(out.find(printed("plan.go_ahead")), std::string::npos) << out;
  expect_channel_restored();
  sim.expect_no_violations();

  // A missing image is refused as the real run refuses it.
  console.clear_events();
  EXPECT_EQ(start({u"TrellicToolUefi", u"none.bin"}, true), ec::EFI_NOT_FOUND);
  EXPECT_EQ(console.output(), printed("trellictool_uefi.lines.no_file", "none.bin"));
}

TEST_F(RunTest, APassedVerifyFreesTheImageAndPowersOff) {
  const auto image = pattern(REGION, 1);
  firmware.add_file(u"ec.bin", image);
  EXPECT_EQ(start({u"TrellicToolUefi", u"ec.bin"}), ec::EFI_SUCCESS);

  EXPECT_EQ(firmware.shutdown_calls, 1) << console.output();
  EXPECT_EQ(firmware.allocations_at_shutdown, 0u) << "the buffer is freed before the power-off";
  EXPECT_EQ(flash(0, REGION), image);
  EXPECT_EQ(flash(REGION, sim.flash_size()),
            std::vector<uint8_t>(before.begin() + REGION, before.end()))
      << "nothing beyond the 96 KB region is touched";
  const std::string out = console.output();
  EXPECT_NE(out.find(printed("trellictool_uefi.run.verify_done")), std::string::npos) << out;
  EXPECT_EQ(out.find(printed("trellictool_uefi.run.verify_failed")), std::string::npos) << out;
  EXPECT_EQ(firmware.live_allocations(), 0u);
  EXPECT_EQ(firmware.open_handles(), 0u);
  expect_channel_restored();
  sim.expect_no_violations();
}

TEST_F(RunTest, OnlyTheFirstArgumentIsFlashed) {
  const auto image = pattern(REGION, 2);
  firmware.add_file(u"first.bin", image);
  firmware.add_file(u"second.bin", pattern(REGION, 3));
  EXPECT_EQ(start({u"TrellicToolUefi", u"first.bin", u"second.bin", u"third"}), ec::EFI_SUCCESS);
  EXPECT_EQ(firmware.shutdown_calls, 1);
  EXPECT_EQ(flash(0, REGION), image);
  for (const auto& name : firmware.opened_names) EXPECT_EQ(name, u"first.bin");
}

TEST_F(RunTest, ALargerFileFlashesOnlyItsFirst96KB) {
  const auto image = pattern(REGION + 40000, 4);
  firmware.add_file(u"big.bin", image);
  EXPECT_EQ(start({u"t", u"big.bin"}), ec::EFI_SUCCESS);
  EXPECT_EQ(firmware.last_allocation_size, image.size()) << "the whole file is read";
  EXPECT_EQ(firmware.shutdown_calls, 1);
  EXPECT_EQ(flash(0, REGION), std::vector<uint8_t>(image.begin(), image.begin() + REGION));
  EXPECT_EQ(flash(REGION, sim.flash_size()),
            std::vector<uint8_t>(before.begin() + REGION, before.end()));
  sim.expect_no_violations();
}

TEST_F(RunTest, AShortFileIsFlashedWithFFBeyondItsEnd) {
  const auto image = pattern(4096 + 17, 5);
  firmware.add_file(u"short.bin", image);
  EXPECT_EQ(start({u"t", u"short.bin"}), ec::EFI_SUCCESS);
  EXPECT_EQ(firmware.shutdown_calls, 1) << console.output();
  std::vector<uint8_t> expected = image;
  expected.resize(REGION, 0xFF);
  EXPECT_EQ(flash(0, REGION), expected);
  sim.expect_no_violations();
}

TEST_F(RunTest, AFailedVerifyReturnsACrcErrorWithoutPowerOff) {
  const auto image = pattern(REGION, 6);
  // A bit at 0x5000 that stays 1: the image wants it 0 there.
  const uint32_t address = 0x5000;
  const uint8_t mask = static_cast<uint8_t>(~image[address]) & 0xFF;
  ASSERT_NE(mask, 0);
  sim.machine().faults().stuck[0] = sim::StuckBits{address, mask, true};
  sim.machine().faults().stuck_count = 1;
  firmware.add_file(u"ec.bin", image);

  EXPECT_EQ(start({u"t", u"ec.bin"}), ec::EFI_CRC_ERROR);
  EXPECT_EQ(firmware.shutdown_calls, 0);
  const std::string out = console.output();
  // The failure line, then the state line naming the first difference.
  const std::string state =
      printed("trellictool_uefi.state.line", raw("trellictool_uefi.state.left").c_str(),
              (printed("trellictool_uefi.state.erased_written", 0, 0x17FFF, 0, 0x17FFF) +
               printed("trellictool_uefi.state.differs", address))
                  .c_str(),
              raw("trellictool_uefi.state.check_failed").c_str());
  EXPECT_TRUE(out.ends_with(printed("trellictool_uefi.run.verify_failed") +
                            printed("trellictool_uefi.run.verify_state", state.c_str())))
      << out;
  EXPECT_EQ(out.find(printed("trellictool_uefi.run.verify_done")), std::string::npos) << out;
  EXPECT_EQ(firmware.live_allocations(), 0u);
  expect_channel_restored();
  sim.expect_no_violations();
}

TEST_F(RunTest, ASilentECTimesOutWithTheFlashUntouched) {
  sim.machine().faults().ec_silent = true;
  sim.enable_trace(1u << 21);  // the acknowledgement wait alone asks for a second
  firmware.add_file(u"ec.bin", pattern(REGION, 7));

  EXPECT_EQ(start({u"t", u"ec.bin"}), ec::EFI_TIMEOUT);
  EXPECT_EQ(firmware.shutdown_calls, 0);
  EXPECT_EQ(firmware.live_allocations(), 0u);
  EXPECT_EQ(flash(0, sim.flash_size()), before);
  // The EC never takes a byte: the first command goes out (IBF was clear)
  // and is never taken, so every later send runs out in its IBF wait and
  // writes nothing (a write while IBF is set would also be a violation).
  std::vector<uint8_t> channel_writes;
  for (const sim::Access& a : sim.recorder().trace()) {
    if (a.write && (a.port == 0x206 || a.port == 0x66 || a.port == 0x202 || a.port == 0x62)) {
      channel_writes.push_back(a.value);
    }
  }
  EXPECT_EQ(channel_writes, std::vector<uint8_t>{ec::EC_CMD_ENTER_FLASH});
  sim.expect_no_violations();
  for (const char* phase : {"erase_progress", "program_progress", "verify_progress"}) {
    EXPECT_EQ(console.output().find(head_of(std::string("trellictool_uefi.run.") + phase)),
              std::string::npos)
        << phase << console.output();
  }
  expect_channel_restored();
}

TEST_F(RunTest, AMissingAcknowledgementStopsBeforeTheErase) {
  sim.machine().faults().ack = sim::AckFault::kMissing;
  firmware.add_file(u"ec.bin", pattern(REGION, 8));

  EXPECT_EQ(start({u"t", u"ec.bin"}), ec::EFI_TIMEOUT);
  EXPECT_EQ(firmware.shutdown_calls, 0);
  EXPECT_EQ(firmware.live_allocations(), 0u);
  EXPECT_EQ(flash(0, sim.flash_size()), before) << "the flash must never be erased";
  const std::string out = console.output();
  EXPECT_FALSE(out.empty()) << "the stop must be told";
  EXPECT_EQ(out.find(head_of("trellictool_uefi.run.erase_progress")), std::string::npos) << out;
  expect_channel_restored();
  // Leaving with EC_CMD_EXIT_FLASH is deliberate (the EC may have entered
  // flash mode without saying so) and harmless on an EC in normal mode.
  EXPECT_TRUE(sim.no_violations()) << sim.recorder().violations_text();
}

// A 0x33 already waiting on the data port keeps 0xDC from going out; it is
// never taken for the acknowledgement, so nothing is erased.
TEST_F(RunTest, AWaitingByteIsNeverTakenForTheAcknowledgement) {
  sim.machine().faults().stale_byte = true;
  sim.machine().faults().stale_value = ec::EC_FLASH_ACK;
  sim.machine().apply_faults_now();
  sim.enable_trace();
  firmware.add_file(u"ec.bin", pattern(REGION, 9));

  EXPECT_EQ(start({u"t", u"ec.bin"}), ec::EFI_TIMEOUT);
  EXPECT_EQ(firmware.shutdown_calls, 0);
  EXPECT_EQ(flash(0, sim.flash_size()), before) << "the flash must never be erased";
  EXPECT_NE(console.output().find("EC did not clear OBF on port 0x206 while entering flash mode"),
            std::string::npos)
      << console.output();
  for (const sim::Access& a : sim.recorder().trace()) {
    EXPECT_FALSE(a.write && (a.port == 0x206 || a.port == 0x66)) << "a command went out";
  }
  expect_channel_restored();
  sim.expect_no_violations();
}

// The run writes 96 KB: a part the identification says is smaller is
// refused before flash mode is entered, the buffer freed, the machine left on.
TEST(SmallPart, IsRefusedBeforeFlashMode) {
  for (const char* preset : {"c2-page32", "c2-page256"}) {
    SCOPED_TRACE(preset);
    trellictool_uefi::forget_shell_protocol();
    sim::Options options;
    options.preset = preset;
    SimHarness sim(options);
    std::fill(sim.flash(), sim.flash() + sim.flash_size(), 0x5A);  // an erase would show
    const std::vector<uint8_t> before(sim.flash(), sim.flash() + sim.flash_size());
    FakeFirmware firmware;
    RecordingConsole console;
    firmware.add_file(u"ec.bin", pattern(128 * 1024, 10));
    std::u16string name = u"TrellicToolUefi", file = u"ec.bin";
    char16_t* argv[] = {name.data(), file.data(), nullptr};
    const trellictool_uefi::ToolServices services{firmware, sim.ports(), sim.clock(), console};

    EXPECT_EQ(trellictool_uefi::start_tool(true, 2, argv, services), ec::EFI_UNSUPPORTED);
    const int type = std::string(preset) == "c2-page32" ? 0x22 : 0x20;
    EXPECT_EQ(console.output(),
              printed("trellictool_uefi.lines.part_too_small", 0xc2, type, 0x10, 64, 96));
    EXPECT_EQ(firmware.shutdown_calls, 0);
    EXPECT_EQ(firmware.live_allocations(), 0u);
    EXPECT_EQ(firmware.open_handles(), 0u);
    EXPECT_TRUE(sim.recorder().events_of(sim::EventKind::kEcCommand).empty())
        << "nothing sent on the EC channel";
    const auto spi = sim.recorder().events_of(sim::EventKind::kSpiTransaction);
    ASSERT_EQ(spi.size(), 1u) << "only the identification reached the flash";
    EXPECT_EQ(spi[0].a, ec::SPI_RDID);
    EXPECT_EQ(std::vector<uint8_t>(sim.flash(), sim.flash() + sim.flash_size()), before);
    EXPECT_FALSE(sim.machine().flash_mode());
    EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
    sim.expect_no_violations();
  }
  trellictool_uefi::forget_shell_protocol();
}

// Every port access, in order, as one digest: port, value, direction.
class DigestPorts final : public ec::Ports {
 public:
  explicit DigestPorts(ec::Ports& inner) : inner_(inner) {}
  uint8_t read(uint16_t port) override {
    const uint8_t value = inner_.read(port);
    add(port, value, 0);
    return value;
  }
  void write(uint16_t port, uint8_t value) override {
    inner_.write(port, value);
    add(port, value, 1);
  }
  uint64_t digest = 14695981039346656037ull;
  uint64_t count = 0;

 private:
  void add(uint16_t port, uint8_t value, uint8_t write) {
    for (const uint8_t b : {uint8_t(port), uint8_t(port >> 8), value, write}) {
      digest = (digest ^ b) * 1099511628211ull;
    }
    ++count;
  }
  ec::Ports& inner_;
};

// Every start that is not refused is the identification (outside flash
// mode, nothing printed) followed by the library's run, unchanged, access
// for access: on parts that hold the run and on parts whose size the
// identification does not tell.
TEST(SmallPart, OtherPartsGetTheIdentificationThenTheSameRun) {
  for (const char* preset : {"ef-dual-status", "qve-eflash", "bf-aai-byte"}) {
    SCOPED_TRACE(preset);
    const std::vector<uint8_t> image = pattern(REGION, 11);
    sim::Options options;
    options.preset = preset;

    // The identification and the run on their own, on a twin machine.
    SimHarness twin(options);
    DigestPorts twin_ports(twin.ports());
    uint8_t a = 0, b = 0, c = 0;
    ec::read_spi_id(twin_ports, ec::PortContext{}, a, b, c);
    EXPECT_EQ(twin_ports.count, 23u * 12u);
    ec::ChannelPorts where;
    RecordingConsole run_console;
    // Compared access for access below, as the start is.
    (void)ec::flash_update(twin_ports, twin.clock(), run_console, where, image.data(), image.size(),
                           trellictool_uefi::RUN_FORM);

    trellictool_uefi::forget_shell_protocol();
    SimHarness sim(options);
    DigestPorts ports(sim.ports());
    FakeFirmware firmware;
    RecordingConsole console;
    firmware.add_file(u"ec.bin", image);
    std::u16string name = u"t", file = u"ec.bin";
    char16_t* argv[] = {name.data(), file.data(), nullptr};
    const trellictool_uefi::ToolServices services{firmware, ports, sim.clock(), console};
    // Compared access for access below; how the run ends is the run tests' business.
    (void)trellictool_uefi::start_tool(true, 2, argv, services);

    EXPECT_EQ(ports.count, twin_ports.count);
    EXPECT_EQ(ports.digest, twin_ports.digest);
    EXPECT_EQ(console.output(), run_console.output()) << "the identification prints nothing";
    EXPECT_EQ(sim.clock().now_us(), twin.clock().now_us()) << "the same pauses";
  }
  trellictool_uefi::forget_shell_protocol();
}

}  // namespace
}  // namespace tests
