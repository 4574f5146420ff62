// Whole TrellicTool runs in-process against the simulated notebook: start-up,
// settings, image, project check, flash update and finish, through a fake
// of the system services that records what the tool asked of the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "support/expected_texts.h"
#include "support/recording_console.h"
#include "support/sim_harness.h"
#include "trellictool/trellic_tool.h"

namespace {

using tests::RecordingConsole;
using tests::ScratchDir;
using tests::SimHarness;
using tests::texts::printed;

// The text before a slot's first conversion.
std::string head_of(const std::string& key) {
  const std::string& text = tests::texts::raw(key);
  return text.substr(0, text.find('%'));
}
using trellictool::DriverCheck;

// 96 * 1024 bytes: the part of the flash that a run rewrites. What lies above it has to keep its
// contents.
constexpr size_t kRegion = 98'304;

// The system as the tool sees it, with the simulator behind the "driver".
class FakeServices final : public trellictool::ToolServices {
 public:
  // ports_ receives a reference to an object still under construction, which works because Guarded
  // only stores it.
  explicit FakeServices(SimHarness& sim) : sim_(sim), ports_(*this) {}

  bool mutex_available = true;
  bool driver_loads = true;
  std::string load_detail;
  DriverCheck driver_check = DriverCheck::open;

  // Calls in the order the tool made them. The tests compare the whole list, so an extra, missing
  // or swapped step fails.
  std::vector<std::string> calls;
  RecordingConsole console_record;
  // Set on the first port access outside the time between loading and releasing the driver, and
  // never cleared, so a test can look at it once after the run.
  bool port_used_unbound = false;

  std::string mutex_problem;  // why the guard could not be taken, if not held

  bool create_instance_mutex() override {
    calls.push_back("mutex");
    return mutex_available;
  }
  std::string instance_mutex_problem() override { return mutex_problem; }
  void close_instance_mutex() override { calls.push_back("close mutex"); }
  void set_console_title(const char* title) override {
    calls.push_back(std::string("title ") + title);
  }
  bool enable_shutdown_privilege() override {
    calls.push_back("privilege");
    return false;  // a refused privilege changes nothing
  }
  bool load_port_driver(std::string& detail) override {
    calls.push_back("load driver");
    detail = load_detail;
    bound_ = driver_loads;
    return driver_loads;
  }
  DriverCheck is_driver_open() override {
    calls.push_back("driver open?");
    return driver_check;
  }
  void release_port_driver() override {
    calls.push_back("release driver");
    bound_ = false;
  }
  ec::Ports& ports() override { return ports_; }
  ec::Clock& clock() override { return sim_.clock(); }
  ec::Console& console() override { return console_record; }
  void pause_prompt() override { calls.push_back("pause"); }
  void power_off() override {
    calls.push_back("power off");
    sim_.machine().power_off();
  }

 private:
  // Sits between the tool and the simulated ports to catch accesses made without the driver. Such
  // an access still goes through; it is only noted, and run() reports it at the end.
  class Guarded final : public ec::Ports {
   public:
    explicit Guarded(FakeServices& owner) : owner_(owner) {}
    uint8_t read(uint16_t port) override {
      if (!owner_.bound_) owner_.port_used_unbound = true;
      return owner_.sim_.ports().read(port);
    }
    void write(uint16_t port, uint8_t value) override {
      if (!owner_.bound_) owner_.port_used_unbound = true;
      owner_.sim_.ports().write(port, value);
    }

   private:
    FakeServices& owner_;
  };

  SimHarness& sim_;
  bool bound_ = false;
  Guarded ports_;
};

// Gives repeatable pseudo-random bytes that differ by seed, so the images and the old flash
// contents can be told apart. The unsigned arithmetic wraps at 32 bits by design, and the byte
// comes from bits 16 to 23 because the low bits of such a generator repeat quickly.
std::string pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<char>(x >> 16);
  }
  return bytes;
}

const std::vector<std::string> kStart = {"mutex",
                                         std::string("title ") + printed("trellictool.lines.title"),
                                         "privilege", "load driver", "driver open?"};

std::vector<std::string> with_start(std::vector<std::string> rest) {
  std::vector<std::string> all = kStart;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

class ToolRun : public ::testing::Test {
 protected:
  ToolRun() : entries_(trellictool::FLASH_IMAGE_ENTRIES, 0), services_(sim_) {
    // The tool looks for its settings in the current directory, so this has to happen before any
    // run.
    dir_.enter();
    // Known contents, so that an untouched flash can be told from an erased one.
    const std::string old = pattern(sim_.flash_size(), 99);
    std::copy(old.begin(), old.end(), sim_.flash());
    before_.assign(sim_.flash(), sim_.flash() + sim_.flash_size());
  }

  void write_config(const std::string& text) { dir_.write("TrellicConfig.ini", text); }

  int run(bool plan = false) {
    trellictool::ToolState state{
        ec::PortContext{},
        trellictool::FlashImage(entries_.data(), trellictool::FLASH_IMAGE_ENTRIES), 1};
    state.plan = plan;
    const int code = trellictool::trellic_main(services_, state);
    verify_ok_ = state.verify_ok;
    result_ = state.result;
    EXPECT_FALSE(services_.port_used_unbound) << "a port was used without the driver bound";
    return code;
  }

  std::string out() { return services_.console_record.output(); }
  std::string red() { return services_.console_record.output_in(ec::ATTR_LIGHT_RED); }
  bool flash_untouched() {
    return std::equal(before_.begin(), before_.end(), sim_.machine().flash());
  }
  // Expects the image, cut or filled with 0xFF to the length of the region, and the old contents
  // above it. A 65,536-byte image must thus be followed by 32,768 bytes of 0xFF.
  bool flash_holds(const std::string& image) {
    std::string expected = image.substr(0, std::min(image.size(), kRegion));
    expected.resize(kRegion, '\xFF');
    return std::equal(expected.begin(), expected.end(), reinterpret_cast<char*>(sim_.flash())) &&
           std::equal(before_.begin() + kRegion, before_.end(), sim_.flash() + kRegion);
  }
  size_t ec_commands() { return sim_.recorder().events_of(sim::EventKind::kEcCommand).size(); }

  // A stop before the flash run: the message in red, pause, exit 2, the EC
  // channel never used, the flash as it was.
  void expect_early_stop(int code, const std::string& message) {
    EXPECT_EQ(code, trellictool::EXIT_STOPPED);
    EXPECT_EQ(red(), message);
    EXPECT_EQ(services_.calls.back(), "pause");
    EXPECT_EQ(std::count(services_.calls.begin(), services_.calls.end(), "power off"), 0);
    EXPECT_EQ(ec_commands(), 0u);
    EXPECT_FALSE(sim_.machine().flash_mode());
    EXPECT_TRUE(flash_untouched());
    // The channel must still answer at its default port, as it would if the run had never moved
    // it.
    EXPECT_EQ(sim_.machine().ec_data_port(), 0x62);
    sim_.expect_no_violations();
  }

  ScratchDir dir_;
  // Whole runs, about what they leave and print: a slow bus keeps the busy
  // polls few (the wire tests keep the default bus).
  SimHarness sim_{tests::on_slow_bus({})};
  std::vector<uint32_t> entries_;
  FakeServices services_;
  std::vector<uint8_t> before_;
  uint8_t verify_ok_ = 1;
  ec::RunResult result_;
};

TEST_F(ToolRun, SuccessWithoutShutDownFlashesAndWaitsForAKey) {
  const std::string image = pattern(kRegion, 1);
  dir_.write("ec.bin", image);
  write_config("# line test\nFILE = ec.bin\nSSID = 1234\nShutDown = 0\n");

  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(flash_holds(image));
  EXPECT_EQ(verify_ok_, 1);
  EXPECT_EQ(services_.calls, with_start({"release driver", "close mutex", "pause"}));

  const std::string text = out();
  const std::string head = text.substr(0, text.find(head_of("trellictool.run.erase_progress")));
  EXPECT_EQ(head.substr(0, printed("trellictool.lines.driver_ready").size()),
            printed("trellictool.lines.driver_ready"));
  EXPECT_NE(head.find(head_of("run.spi_id")), std::string::npos);
  EXPECT_NE(head.find(printed("trellictool.lines.image_file", "ec.bin") +
                      printed("trellictool.lines.image_size", 96LL)),
            std::string::npos);
  EXPECT_EQ(services_.console_record.output_in(ec::ATTR_LIGHT_GREEN)
                .substr(0, printed("trellictool.lines.driver_ready").size()),
            printed("trellictool.lines.driver_ready"));
  EXPECT_NE(text.find(printed("trellictool.run.verify_done") + printed("trellictool.run.success")),
            std::string::npos);
  EXPECT_EQ(red(), "");
  EXPECT_EQ(services_.console_record.attribute(), ec::ATTR_LIGHT_GREEN);

  EXPECT_FALSE(sim_.machine().flash_mode());
  EXPECT_EQ(sim_.machine().ec_data_port(), 0x62);
  EXPECT_EQ(sim_.machine().ec_command_port(), 0x66);
  EXPECT_FALSE(sim_.machine().powered_off());
  sim_.expect_no_violations();
}

TEST_F(ToolRun, ShortImageFlashesFFBeyondItsEnd) {
  const std::string image = pattern(65'536, 2);
  dir_.write("fw.bin", image);
  write_config("FILE=fw.bin\nSSID=0x1234\nShutDown=0\n");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(out().find(printed("trellictool.lines.image_size", 64LL)), std::string::npos);
  EXPECT_TRUE(flash_holds(image));
  sim_.expect_no_violations();
}

TEST_F(ToolRun, AnyNonZeroShutDownPowersOffAfterTheRelease) {
  // The comment is cut from the last value, which leaves 7; the negative value counts as non-zero
  // too.
  for (const char* value : {"1", "-1", "7 # off"}) {
    SCOPED_TRACE(value);
    // A run ends with the machine powered off, so each value gets a new one.
    SimHarness sim;
    FakeServices services(sim);
    const std::string image = pattern(4096, 3);
    dir_.write("ec.bin", image);
    write_config(std::string("FILE=ec.bin\nSSID=1234\nShutDown=") + value + "\n");
    trellictool::ToolState state{
        ec::PortContext{},
        trellictool::FlashImage(entries_.data(), trellictool::FLASH_IMAGE_ENTRIES), 1};
    const uint64_t before_finish_us = sim.clock().now_us();
    EXPECT_EQ(trellictool::trellic_main(services, state), 0);
    EXPECT_EQ(services.calls, with_start({"release driver", "close mutex", "power off"}));
    EXPECT_TRUE(sim.machine().powered_off());
    EXPECT_GT(sim.clock().now_us(), before_finish_us + 200'000);
    EXPECT_EQ(sim.flash()[0], static_cast<uint8_t>(image[0]));
    // The first byte past the 4096-byte image, erased but not programmed.
    EXPECT_EQ(sim.flash()[4096], 0xFF);
    sim.expect_no_violations();
  }
}

TEST_F(ToolRun, MissingConfigurationStopsAfterTheIdentification) {
  expect_early_stop(run(), printed("trellictool.lines.config_failed"));
  EXPECT_EQ(services_.calls, with_start({"pause"}));
  const std::string text = out();
  EXPECT_EQ(text.substr(0, printed("trellictool.lines.driver_ready").size()),
            printed("trellictool.lines.driver_ready"));
  EXPECT_NE(text.find(head_of("run.spi_id")), std::string::npos);
}

TEST_F(ToolRun, MissingOrMisspelledKeyStopsWithTheConfigurationMessage) {
  dir_.write("ec.bin", pattern(100, 4));
  const char* files[] = {
      "SSID=1234\nShutDown=0\n",
      "FILE=ec.bin\nShutDown=0\n",
      "FILE=ec.bin\nSSID=1234\n",
      "FILE=ec.bin\nSSID=1234\nshutdown=0\n",
      "",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    services_.console_record.clear_events();
    services_.calls.clear();
    write_config(file);
    const int code = run();
    expect_early_stop(code, printed("trellictool.lines.config_failed"));
    EXPECT_EQ(out().find(head_of("trellictool.lines.image_file")), std::string::npos);
  }
}

TEST_F(ToolRun, MissingImageStopsWithTheLoadMessage) {
  write_config("FILE=absent.bin\nSSID=1234\nShutDown=1\n");
  const int code = run();
  expect_early_stop(code, printed("trellictool.lines.image_failed"));
  EXPECT_NE(out().find(printed("trellictool.lines.image_file", "absent.bin") +
                       printed("trellictool.lines.image_size", 0LL)),
            std::string::npos);
}

TEST_F(ToolRun, ImageLargerThanTheBufferStopsWithTheLoadMessage) {
  dir_.write("big.bin", std::string(trellictool::FLASH_IMAGE_ENTRIES + 1, '\0'));
  write_config("FILE=big.bin\nSSID=1234\nShutDown=0\n");
  expect_early_stop(run(), printed("trellictool.lines.image_failed"));
}

TEST_F(ToolRun, ProjectIdentifierMismatchOrBadSettingStops) {
  dir_.write("ec.bin", pattern(kRegion, 5));
  // 0x1334: the machine's low byte with another high byte.
  for (const char* ssid : {"1235", "1334", "ABCD", "zz", "", "80000000"}) {
    SCOPED_TRACE(ssid);
    services_.console_record.clear_events();
    services_.calls.clear();
    write_config(std::string("FILE=ec.bin\nSSID=") + ssid + "\nShutDown=1\n");
    const int code = run();
    // The defined line, then the line that names the identifiers (its
    // cases: ProjectCheckStop below).
    const std::string shown = red();
    EXPECT_EQ(shown.rfind(printed("trellictool.lines.ssid_failed") +
                              head_of("trellictool.lines.ssid_compared"),
                          0),
              0u)
        << shown;
    expect_early_stop(code, shown);
  }
}

// "SSID error." is followed by a line that names both sides of the check
// and, for a board that read 0xFFFF or 0x0000, what that most likely is.
TEST(ProjectCheckStop, TheLineAfterSsidErrorNamesBothIdentifiers) {
  using tests::texts::raw;
  const std::string no_answer = raw("trellictool.lines.ssid_hint_no_answer");
  const std::string zero = raw("trellictool.lines.ssid_hint_zero");
  const struct {
    const char* name;
    sim::Options machine;
    const char* setting;
    std::string detail;
  } cases[] = {
      {"a wrong setting",
       [] {
         sim::Options o;
         o.config.ssid = 0x5A17;
         return o;
       }(),
       "1234", printed("trellictool.lines.ssid_compared", 0x5A17, "1234", 0x1234, "")},
      {"the low 16 bits of a long setting",
       [] {
         sim::Options o;
         o.config.ssid = 0x5A17;
         return o;
       }(),
       "11234", printed("trellictool.lines.ssid_compared", 0x5A17, "11234", 0x1234, "")},
      {"no EC: every port floats",
       [] {
         sim::Options o;
         o.config.ec_present = false;
         return o;
       }(),
       "5A17",
       printed("trellictool.lines.ssid_compared", 0xFFFF, "5A17", 0x5A17, no_answer.c_str())},
      {"an EC that died before the identifier was read",
       [] {
         sim::Options o;
         o.faults.die_after = 250;  // during the flash identification
         return o;
       }(),
       "0x1234",
       printed("trellictool.lines.ssid_compared", 0xFFFF, "0x1234", 0x1234, no_answer.c_str())},
      {"an EC that answers but holds no identifier",
       [] {
         sim::Options o;
         o.config.ssid = 0x0000;
         return o;
       }(),
       "1234", printed("trellictool.lines.ssid_compared", 0x0000, "1234", 0x1234, zero.c_str())},
      {"a setting without a number",
       {},
       "zz",
       printed("trellictool.lines.ssid_setting_unread", 0x1234, "zz", "")},
      {"a setting without a number on a silent bus",
       [] {
         sim::Options o;
         o.config.ec_present = false;
         return o;
       }(),
       "", printed("trellictool.lines.ssid_setting_unread", 0xFFFF, "", no_answer.c_str())},
      {"control bytes of the setting are not sent to the console",
       {},
       "\x1b[2J",
       printed("trellictool.lines.ssid_setting_unread", 0x1234, "?[2J", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimHarness sim(c.machine);
    FakeServices services(sim);
    ScratchDir dir;
    dir.enter();
    dir.write("ec.bin", pattern(kRegion, 7));
    dir.write("TrellicConfig.ini",
              std::string("FILE=ec.bin\nSSID=") + c.setting + "\nShutDown=1\n");
    std::vector<uint32_t> entries(trellictool::FLASH_IMAGE_ENTRIES, 0);
    trellictool::ToolState state{
        ec::PortContext{},
        trellictool::FlashImage(entries.data(), trellictool::FLASH_IMAGE_ENTRIES), 1};
    EXPECT_EQ(trellictool::trellic_main(services, state), trellictool::EXIT_STOPPED);
    EXPECT_EQ(services.console_record.output_in(ec::ATTR_LIGHT_RED),
              printed("trellictool.lines.ssid_failed") + c.detail);
    EXPECT_EQ(services.calls.back(), "pause");
    EXPECT_EQ(sim.recorder().events_of(sim::EventKind::kEcCommand).size(), 0u);
    // The record keeps the defined line as its reason.
    EXPECT_EQ(std::string(state.result.reason), printed("trellictool.lines.ssid_failed"));
  }
}

// The dry run: every check, then the plan; no auxiliary write, no
// interrupt-mask write, no EC command, no prompt and no power-off, the
// flash as it was. A check that fails stops it as it stops the real run.
TEST_F(ToolRun, PlanChecksEverythingAndChangesNothing) {
  dir_.write("ec.bin", pattern(kRegion, 6));
  const uint8_t mask = sim_.machine().pic_mask();
  for (const char* shutdown : {"0", "1"}) {
    SCOPED_TRACE(shutdown);
    services_.console_record.clear_events();
    services_.calls.clear();
    write_config(std::string("FILE=ec.bin\nSSID=1234\nShutDown=") + shutdown + "\n");
    EXPECT_EQ(run(true), trellictool::EXIT_FLASHED);
    EXPECT_TRUE(flash_untouched());
    EXPECT_EQ(ec_commands(), 0u);
    EXPECT_EQ(sim_.machine().port_302_writes() + sim_.machine().port_303_writes(), 0u);
    EXPECT_EQ(sim_.machine().pic_mask(), mask);
    EXPECT_FALSE(sim_.machine().flash_mode());
    EXPECT_EQ(services_.calls, with_start({"release driver", "close mutex"}));
    EXPECT_EQ(result_.outcome, ec::RunOutcome::planned);
    EXPECT_TRUE(result_.plan.made);
    const std::string text = out();
    EXPECT_NE(text.find(printed("plan.header")), std::string::npos) << text;
    EXPECT_NE(text.find(printed("plan.erase_range", 0, 0x17FFF)), std::string::npos) << text;
    EXPECT_NE(text.find(printed("plan.leave_done", 0xFC, printed("plan.no_reset").c_str(), 0xA0)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(printed(shutdown[0] == '0' ? "trellictool.lines.plan_then_key"
                                                   : "trellictool.lines.plan_then_power_off")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(printed("plan.go_ahead")), std::string::npos) << text;
    sim_.expect_no_violations();
  }
  services_.console_record.clear_events();
  services_.calls.clear();
  write_config("FILE=ec.bin\nSSID=4321\nShutDown=0\n");
  const int code = run(true);
  const std::string shown = red();
  EXPECT_EQ(
      shown.rfind(
          printed("trellictool.lines.ssid_failed") + head_of("trellictool.lines.ssid_compared"), 0),
      0u)
      << shown;
  expect_early_stop(code, shown);
  EXPECT_EQ(out().find(printed("plan.header")), std::string::npos);
}

// A unit whose flash does not hold its image is never switched off like a
// good one: after the failure lines and the state line the tool waits at
// its prompt, whatever ShutDown says, and exits 2.
TEST_F(ToolRun, FailedVerifyKeepsTheMachineOnWhateverShutDownSays) {
  std::string image = pattern(kRegion, 6);
  image[0x100] = '\x10';
  dir_.write("ec.bin", image);
  const std::string state =
      printed("trellictool.state.line", tests::texts::raw("trellictool.state.left").c_str(),
              (printed("trellictool.state.erased_written", 0, 0x17FFF, 0, 0x17FFF) +
               printed("trellictool.state.differs", 0x100))
                  .c_str(),
              tests::texts::raw("trellictool.state.check_failed").c_str());
  for (const char* shutdown : {"1", "-1", "0"}) {
    SCOPED_TRACE(shutdown);
    SimHarness sim(tests::on_slow_bus({}));
    sim.machine().faults().stuck[0] = sim::StuckBits{0x100, 0x01, true};  // bit 0 stays 1
    sim.machine().faults().stuck_count = 1;
    FakeServices services(sim);
    write_config(std::string("FILE=ec.bin\nSSID=1234\nShutDown=") + shutdown + "\n");
    trellictool::ToolState state_of_run{
        ec::PortContext{},
        trellictool::FlashImage(entries_.data(), trellictool::FLASH_IMAGE_ENTRIES), 1};

    EXPECT_EQ(trellictool::trellic_main(services, state_of_run), trellictool::EXIT_STOPPED);
    EXPECT_EQ(state_of_run.verify_ok, 0);
    const std::string text = services.console_record.output();
    EXPECT_NE(text.find(printed("trellictool.run.difference", 0x11, 0x10)), std::string::npos);
    EXPECT_EQ(text.find(printed("trellictool.run.verify_done")), std::string::npos);
    EXPECT_EQ(text.find(printed("trellictool.run.success")), std::string::npos);
    EXPECT_EQ(services.console_record.output_in(ec::ATTR_LIGHT_RED),
              printed("trellictool.run.verify_failed") +
                  printed("trellictool.run.stop_state", state.c_str()));
    EXPECT_EQ(services.calls, with_start({"release driver", "close mutex", "pause"}));
    EXPECT_FALSE(sim.machine().powered_off());
    EXPECT_FALSE(sim.machine().flash_mode());
    EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
    // The run's own account, for the record: the failure line, the first
    // differing address, what was left.
    const ec::RunResult& result = state_of_run.result;
    EXPECT_EQ(result.outcome, ec::RunOutcome::verify_failed);
    EXPECT_EQ(std::string(result.reason) + "\r\n", printed("trellictool.run.verify_failed"));
    EXPECT_TRUE(result.has_address);
    EXPECT_EQ(result.address, 0x100u);
    EXPECT_TRUE(result.state.left);
    EXPECT_TRUE(result.state.differs);
  }
}

TEST_F(ToolRun, WaitThatRunsOutKeepsTheMachineOnWhateverShutDownSays) {
  sim_.machine().faults().stuck_busy = true;
  dir_.write("ec.bin", pattern(kRegion, 7));
  write_config("FILE=ec.bin\nSSID=1234\nShutDown=1\n");

  EXPECT_EQ(run(), trellictool::EXIT_STOPPED);
  EXPECT_EQ(verify_ok_, 0);
  EXPECT_EQ(services_.calls, with_start({"release driver", "close mutex", "pause"}));
  EXPECT_FALSE(sim_.machine().powered_off());
  EXPECT_NE(red(), "");
  EXPECT_EQ(out().find(printed("trellictool.run.success")), std::string::npos);
  EXPECT_FALSE(sim_.machine().flash_mode());
  EXPECT_EQ(sim_.machine().ec_data_port(), 0x62);
}

// With no answer from the EC the flash is never changed. The stop happens inside the flash run, so
// the driver and the lock are released, which the earlier stops do not do.
TEST_F(ToolRun, SilentEcStopsTheRunWithoutPowerOff) {
  sim_.machine().faults().ec_silent = true;
  dir_.write("ec.bin", pattern(kRegion, 8));
  write_config("FILE=ec.bin\nSSID=1234\nShutDown=1\n");
  EXPECT_EQ(run(), trellictool::EXIT_STOPPED);
  EXPECT_EQ(services_.calls, with_start({"release driver", "close mutex", "pause"}));
  EXPECT_FALSE(sim_.machine().powered_off());
  EXPECT_TRUE(flash_untouched());
}

// The run writes 96 KB: a part the identification says is smaller is
// refused before flash mode, right after the identification; a part whose
// size is not told (the EC's own flash, a part that answers 0x00) or that
// holds the run is flashed as before.
TEST_F(ToolRun, APartSmallerThanTheRunIsRefusedBeforeFlashMode) {
  struct Case {
    const char* preset;
    std::string line;  // the red line; empty: the run goes on
  };
  const Case cases[] = {
      {"c2-page32", printed("trellictool.lines.part_too_small", 0xc2, 0x22, 0x10, 64, 96)},
      {"c2-page256", printed("trellictool.lines.part_too_small", 0xc2, 0x20, 0x10, 64, 96)},
      {"qve-eflash", ""},
      {"bf-aai-byte", ""},
      {"ef-dual-status", ""},
  };
  dir_.write("ec.bin", pattern(128 * 1024, 9));
  write_config("FILE=ec.bin\nSSID=1234\nShutDown=1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    sim::Options options = tests::on_slow_bus({});
    options.preset = c.preset;
    SimHarness sim(options);
    std::fill(sim.flash(), sim.flash() + sim.flash_size(), 0x5A);  // an erase would show
    const std::vector<uint8_t> before(sim.flash(), sim.flash() + sim.flash_size());
    FakeServices services(sim);
    trellictool::ToolState state{
        ec::PortContext{},
        trellictool::FlashImage(entries_.data(), trellictool::FLASH_IMAGE_ENTRIES), 1};
    const int code = trellictool::trellic_main(services, state);
    const auto commands = sim.recorder().events_of(sim::EventKind::kEcCommand);
    if (c.line.empty()) {
      ASSERT_FALSE(commands.empty()) << services.console_record.output();
      EXPECT_EQ(commands.front().a, 0xDC);
      EXPECT_EQ(services.console_record.output().find(head_of("trellictool.lines.part_too_small")),
                std::string::npos);
      continue;
    }
    EXPECT_EQ(code, trellictool::EXIT_STOPPED);
    EXPECT_EQ(services.console_record.output_in(ec::ATTR_LIGHT_RED), c.line);
    EXPECT_EQ(services.calls, with_start({"pause"})) << "no power-off, whatever ShutDown says";
    EXPECT_EQ(services.console_record.output().find(head_of("trellictool.lines.image_file")),
              std::string::npos)
        << "refused before the settings are read";
    EXPECT_TRUE(commands.empty()) << "nothing sent on the EC channel";
    const auto spi = sim.recorder().events_of(sim::EventKind::kSpiTransaction);
    ASSERT_EQ(spi.size(), 1u) << "only the identification reached the flash";
    EXPECT_EQ(spi[0].a, 0x9F);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), sim.flash()));
    EXPECT_FALSE(sim.machine().flash_mode());
    EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
    sim.expect_no_violations();
  }
}

struct DriverCase {
  const char* name;
  bool loads;
  std::string detail;
  DriverCheck check;
  std::string message;
};

TEST_F(ToolRun, DriverFailuresStopBeforeAnyPortAccess) {
  const DriverCase cases[] = {
      {"missing", false, "", DriverCheck::open, printed("trellictool.lines.driver_load_failed")},
      {"backend", false, "Init Fail, EC_PORTS is not set", DriverCheck::open,
       "Init Fail, EC_PORTS is not set\n"},
      {"closed", true, "", DriverCheck::not_open, printed("trellictool.lines.driver_not_open")},
      {"no check", true, "", DriverCheck::check_failed,
       printed("trellictool.lines.driver_check_failed")},
  };
  write_config("FILE=ec.bin\nSSID=1234\nShutDown=1\n");
  for (const DriverCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimHarness sim;
    sim.enable_trace();
    FakeServices services(sim);
    services.driver_loads = c.loads;
    services.load_detail = c.detail;
    services.driver_check = c.check;
    trellictool::ToolState state{
        ec::PortContext{},
        trellictool::FlashImage(entries_.data(), trellictool::FLASH_IMAGE_ENTRIES), 1};
    EXPECT_EQ(trellictool::trellic_main(services, state), trellictool::EXIT_STOPPED);
    EXPECT_EQ(services.console_record.output(), c.message);
    EXPECT_EQ(services.console_record.output_in(ec::ATTR_LIGHT_RED), c.message);
    EXPECT_EQ(services.calls.back(), "pause");
    EXPECT_EQ(sim.machine().access_count(), 0u);
  }
}

// The lock is asked for first, and a refusal ends the run there: no title, no message, no pause
// and no port access. Its code of 1 differs from that of the other stops.
TEST_F(ToolRun, SecondInstanceEndsAtOnceWithOneAndPrintsNothing) {
  services_.mutex_available = false;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(services_.calls, std::vector<std::string>{"mutex"});
  EXPECT_TRUE(services_.console_record.events().empty());
  EXPECT_EQ(sim_.machine().access_count(), 0u);
}

// A guard that cannot be taken for another reason (a link planted under
// its name) is told in one line, and the record says the same.
TEST_F(ToolRun, AGuardThatCannotBeTakenSaysWhyInOneLine) {
  services_.mutex_available = false;
  const std::string line = printed("trellictool.lines.lock_failed", "/run/x.lock", "it is a link");
  services_.mutex_problem = line;
  trellictool::ToolState state{
      ec::PortContext{}, trellictool::FlashImage(entries_.data(), trellictool::FLASH_IMAGE_ENTRIES),
      1};
  EXPECT_EQ(trellictool::trellic_main(services_, state), 1);
  EXPECT_EQ(services_.calls, std::vector<std::string>{"mutex"});
  EXPECT_EQ(services_.console_record.output(), line + "\n");
  EXPECT_EQ(std::string(state.result.reason), line);
  EXPECT_EQ(sim_.machine().access_count(), 0u);
}

TEST_F(ToolRun, DriverSuccessLineIsGreenThenWhite) {
  const auto& events = services_.console_record.events();
  run();  // stops at the configuration
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, tests::ConsoleEvent::Kind::kAttribute);
  EXPECT_EQ(events[0].attribute, ec::ATTR_LIGHT_GREEN);
  EXPECT_EQ(events[1].text, printed("trellictool.lines.driver_ready"));
  EXPECT_EQ(events[2].kind, tests::ConsoleEvent::Kind::kAttribute);
  EXPECT_EQ(events[2].attribute, ec::ATTR_BRIGHT_WHITE);
}

}  // namespace
