// The save mode against the simulated flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ec/flash_protocol.h"
#include "qvx/main/qvx_main.h"
#include "qvx/modes/save_mode.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"

namespace tests {
namespace {

using qvx::RunOptions;
using texts::printed;
using texts::raw;

// The save's piece and its largest size, as the refusals name them.
constexpr int kPieceKb = 32;
constexpr int kMaxSaveKb = 65535 * kPieceKb;

const std::string& save_ok() {
  return raw("qvx.save.ok");
}
const std::string& ack_fail() {
  return raw("qvx.entry.ack_fail");
}

RunOptions save(int32_t size_k) {
  RunOptions o;
  o.s = true;
  o.size_k = size_k;
  return o;
}

// A flash whose every byte tells its address, so a shifted or repeated
// piece shows.
void fill_pattern(tests::SimHarness& h) {
  for (uint32_t i = 0; i < h.flash_size(); ++i) {
    h.flash()[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8) ^ (i >> 16));
  }
}

size_t count_marks(const std::u16string& text) {
  const std::u16string mark = tests::texts::wide("qvx.flash.mark");
  return static_cast<size_t>(std::count(text.begin(), text.end(), mark.at(0)));
}

struct SaveCase {
  int32_t size_k;
  size_t bytes;
};

// The state line of a save refused once 0xDC went out.
std::string unchanged_state() {
  return printed("qvx.state.line", raw("qvx.state.left").c_str(),
                 raw("qvx.state.unchanged").c_str(), raw("qvx.state.safe").c_str());
}

// The state line of a save whose 0xDC was answered with another byte: the
// EC was not in its normal mode, an earlier run may have left it in flash
// mode.
std::string earlier_run_state() {
  return printed("qvx.state.line", raw("qvx.state.earlier_mode").c_str(),
                 raw("qvx.state.earlier_flash").c_str(), raw("qvx.state.earlier_left").c_str());
}

TEST(SaveMode, SavesWholePiecesFromAddressZero) {
  const SaveCase cases[] = {{64, 65536}, {100, 98304}, {32, 32768}};
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.size_k);
    QvxSim s(preset_options("ef-dual-status"), kFrontEnd);
    fill_pattern(s.sim);
    s.files.files["QVEFW.bin"] = std::vector<uint8_t>(5, 0xAA);  // replaced
    EXPECT_EQ(qvx::save_mode(s.env, save(c.size_k)), 0);
    EXPECT_EQ(s.files.files.count("QVEFW.tmp"), 0u);
    const std::vector<uint8_t>& saved = s.files.files["QVEFW.bin"];
    ASSERT_EQ(saved.size(), c.bytes);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), s.sim.flash()));
    EXPECT_EQ(count_marks(s.console.wide_output()), c.bytes / 32768 * 6);
    const std::string out = s.out();
    EXPECT_EQ(out.find(raw("qvx.save.prompt")), 0u) << out;
    EXPECT_NE(out.find(save_ok()), std::string::npos);
    EXPECT_EQ(out.find(ack_fail()), std::string::npos);
    EXPECT_FALSE(s.sim.machine().flash_mode());
    EXPECT_EQ(s.memory.live, 0);
    EXPECT_EQ(s.memory.sizes, std::vector<size_t>{32768});
    s.sim.expect_no_violations();
  }
}

TEST(SaveMode, ResPathPartSavesToo) {
  QvxSim s(preset_options("bf-aai-byte"), kFrontEnd);
  fill_pattern(s.sim);
  EXPECT_EQ(qvx::save_mode(s.env, save(64)), 0);
  const std::vector<uint8_t>& saved = s.files.files["QVEFW.bin"];
  ASSERT_EQ(saved.size(), 65536u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), s.sim.flash()));
  EXPECT_TRUE(s.env.sst_aai_byte);
  s.sim.expect_no_violations();
}

struct ExitCase {
  bool j, k;
  uint8_t exit_command;
  std::vector<uint8_t> kbc_commands;
};

TEST(SaveMode, FlashModeExitWithAndWithoutResetAndKbc) {
  const ExitCase cases[] = {
      {false, false, ec::EC_CMD_EXIT_FLASH_RESET, {ec::KBC_CMD_ENABLE_KBD}},
      {true, false, ec::EC_CMD_EXIT_FLASH, {ec::KBC_CMD_ENABLE_KBD}},
      {false, true, ec::EC_CMD_EXIT_FLASH_RESET, {}},
      {true, true, ec::EC_CMD_EXIT_FLASH, {}},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(std::string(c.j ? "/j " : "") + (c.k ? "/k" : ""));
    QvxSim s({}, kFrontEnd);
    RunOptions o = save(32);
    o.j = c.j;
    o.k = c.k;
    const uint32_t resets_before = s.sim.machine().ec().resets();
    EXPECT_EQ(qvx::save_mode(s.env, o), 0);
    const auto commands = s.ports.writes_to(0x66);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), ec::EC_CMD_ENTER_FLASH);  // chip 0x8528: no preparatory command
    EXPECT_EQ(commands.back(), c.exit_command);
    EXPECT_EQ(s.sim.machine().ec().resets() - resets_before, c.j ? 0u : 1u);
    // The save mode never disables the keyboard; it only enables it at the end.
    EXPECT_EQ(s.ports.writes_to(0x64), c.kbc_commands);
    EXPECT_FALSE(s.sim.machine().flash_mode());
    s.sim.expect_no_violations();
  }
}

TEST(SaveMode, PreparatoryCommandOnOlderChips) {
  for (const uint16_t chip : sim::kChipsWantingPrep) {
    for (const bool e : {false, true}) {
      SCOPED_TRACE(tests::chip_name(chip) + (e ? " /e" : ""));
      sim::Options options;
      options.config.chip_id = chip;
      options.config.prep_required = sim::chip_needs_flash_prep(chip);
      QvxSim s(options, kFrontEnd);
      s.env.chip_id = chip;
      RunOptions o = save(32);
      o.e = e;
      EXPECT_EQ(qvx::save_mode(s.env, o), 0);
      const auto commands = s.ports.writes_to(0x66);
      ASSERT_GE(commands.size(), 2u);
      EXPECT_EQ(commands[0], e ? ec::EC_CMD_FLASH_PREP_E : ec::EC_CMD_FLASH_PREP);
      EXPECT_EQ(commands[1], ec::EC_CMD_ENTER_FLASH);
      EXPECT_EQ(s.out().find(ack_fail()), std::string::npos);
      s.sim.expect_no_violations();
    }
  }
}

TEST(SaveMode, FileAndMemoryFailures) {
  struct Case {
    std::string name;
    bool fail_open, fail_memory, fail_write;
    size_t write_budget;
    int exit_value;
    std::string message;
    bool flash_mode_entered;
  };
  const std::vector<Case> cases = {
      {"open", true, false, false, SIZE_MAX, 1, raw("qvx.save.open_fail"), false},
      {"memory", false, true, false, SIZE_MAX, 1, raw("qvx.save.no_memory"), false},
      {"write", false, false, true, SIZE_MAX, 1, raw("qvx.save.write_failed"), true},
      {"second piece", false, false, false, 32768 + 100, 1, raw("qvx.save.write_failed"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim s({}, kFrontEnd);
    s.files.files["QVEFW.bin"] = {7, 7, 7};  // the previous backup
    if (c.fail_open) s.files.fail_open.insert("QVEFW.tmp");
    s.memory.fail = c.fail_memory;
    s.files.fail_write = c.fail_write;
    s.files.write_budget = c.write_budget;
    EXPECT_EQ(qvx::save_mode(s.env, save(64)), c.exit_value);
    EXPECT_NE(s.out().find(c.message), std::string::npos) << s.out();
    EXPECT_EQ(s.out().find(save_ok()), std::string::npos);
    const auto commands = s.ports.writes_to(0x66);
    if (c.flash_mode_entered) {
      // Flash mode is still left.
      ASSERT_FALSE(commands.empty());
      EXPECT_EQ(commands.back(), ec::EC_CMD_EXIT_FLASH_RESET);
    } else {
      EXPECT_TRUE(s.ports.accesses.empty());
    }
    EXPECT_FALSE(s.sim.machine().flash_mode());
    EXPECT_EQ(s.memory.live, 0);
    // The previous backup stays as it was; no temporary file is left.
    EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(s.files.files.count("QVEFW.tmp"), 0u);
    s.sim.expect_no_violations();
  }
}

TEST(SaveMode, SizesThatSaveNothingAreRefusedBeforeFlashMode) {
  for (const int32_t size_k : {0, -1, -64, 16, 31}) {
    SCOPED_TRACE(size_k);
    QvxSim s({}, kFrontEnd);
    s.files.files["QVEFW.bin"] = {1, 2, 3};
    EXPECT_EQ(qvx::save_mode(s.env, save(size_k)), 1);
    EXPECT_NE(s.out().find(printed("qvx.save.too_small", std::to_string(size_k).c_str(), kPieceKb)),
              std::string::npos)
        << s.out();
    EXPECT_EQ(s.out().find(save_ok()), std::string::npos);
    EXPECT_TRUE(s.ports.accesses.empty());
    EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{1, 2, 3}));
  }
}

TEST(SaveMode, ASizeBeyondTheChipIsRefusedAfterItsIdentification) {
  // A 64 KB part (capacity byte 0x10) and a 1 MB part (0x14).
  const struct {
    const char* preset;
    int32_t size_k;
    int chip_kb;
  } cases[] = {{"c2-page32", 96, 64}, {"ef-dual-status", 2048, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    QvxSim s(preset_options(c.preset), kFrontEnd);
    s.files.files["QVEFW.bin"] = {1, 2, 3};
    EXPECT_EQ(qvx::save_mode(s.env, save(c.size_k)), 1);
    const std::string line = printed("qvx.save.larger_than_chip", c.size_k, c.chip_kb);
    // The refusal, then where it left the EC: out of flash mode, the flash
    // as it was.
    EXPECT_NE(s.out().find(line + unchanged_state()), std::string::npos) << s.out();
    EXPECT_EQ(s.out().find(save_ok()), std::string::npos);
    EXPECT_EQ(s.env.result.outcome, ec::RunOutcome::refused);
    EXPECT_EQ(s.env.result.reason, tests::trimmed(line));
    EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.files.files.count("QVEFW.tmp"), 0u);
    // Flash mode is left without a reset, the keyboard enabled.
    EXPECT_EQ(s.ports.writes_to(0x66).back(), ec::EC_CMD_EXIT_FLASH);
    EXPECT_EQ(s.ports.writes_to(0x64), std::vector<uint8_t>{ec::KBC_CMD_ENABLE_KBD});
    EXPECT_FALSE(s.sim.machine().flash_mode());
    s.sim.expect_no_violations();
  }
  // The whole chip is still fine.
  QvxSim s(preset_options("c2-page32"), kFrontEnd);
  EXPECT_EQ(qvx::save_mode(s.env, save(64)), 0);
  EXPECT_EQ(s.files.files["QVEFW.bin"].size(), 65536u);
}

TEST(SaveMode, AFailedReplaceKeepsTheSaveInTheTemporaryFile) {
  QvxSim s({}, kFrontEnd);
  fill_pattern(s.sim);
  s.files.files["QVEFW.bin"] = {1, 2, 3};
  s.files.fail_rename = true;
  EXPECT_EQ(qvx::save_mode(s.env, save(32)), 1);
  EXPECT_NE(s.out().find(raw("qvx.save.rename_failed")), std::string::npos) << s.out();
  EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{1, 2, 3}));
  const std::vector<uint8_t>& kept = s.files.files["QVEFW.tmp"];
  ASSERT_EQ(kept.size(), 32768u);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), s.sim.flash()));
}

TEST(SaveMode, SizeBeyondThePieceCounterIsRefused) {
  QvxSim s({}, kFrontEnd);
  s.files.files["QVEFW.bin"] = {1, 2, 3};
  EXPECT_EQ(qvx::save_mode(s.env, save(2097121)), 1);
  EXPECT_NE(s.out().find(printed("qvx.save.too_large", "2097121", kMaxSaveKb)), std::string::npos)
      << s.out();
  EXPECT_TRUE(s.ports.accesses.empty());
  EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{1, 2, 3}));  // untouched
}

// A wrong acknowledgement may be a stray byte that was waiting, with the
// real 0x33 queued behind it: every byte read after it would then be the
// one before, so the save would be the flash shifted by one. Nothing read
// after it is kept, and the previous backup stays.
TEST(SaveMode, AWrongAcknowledgementSavesNothing) {
  struct Case {
    std::string name;
    void (*fault)(sim::Faults&);
    uint8_t answer;
    bool k;
  };
  const Case cases[] = {
      {"wrong answer", [](sim::Faults& f) { f.ack = sim::AckFault::kWrong; }, 0x55, false},
      {"stray byte first", [](sim::Faults& f) { f.ack_noise = 1; }, 0xA5, false},
      {"stray byte first, /k", [](sim::Faults& f) { f.ack_noise = 1; }, 0xA5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim s({}, kFrontEnd);
    fill_pattern(s.sim);
    c.fault(s.sim.machine().faults());
    s.files.files["QVEFW.bin"] = {1, 2, 3};
    RunOptions o = save(64);
    o.k = c.k;
    EXPECT_EQ(qvx::save_mode(s.env, o), 1);
    const std::string out = s.out();
    EXPECT_EQ(out.find(save_ok()), std::string::npos) << out;
    const std::string line = printed("qvx.save.wrong_ack", c.answer, 0x33);
    EXPECT_NE(out.find(line + earlier_run_state()), std::string::npos) << out;
    EXPECT_EQ(s.env.result.outcome, ec::RunOutcome::refused);
    EXPECT_EQ(s.env.result.reason, tests::trimmed(line));
    EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.files.files.count("QVEFW.tmp"), 0u);
    EXPECT_EQ(s.memory.live, 0);
    // "EC ACK Fail." still shows at row 2.
    bool at_row_two = false;
    const auto& events = s.console.events();
    for (size_t i = 0; i + 1 < events.size(); ++i) {
      if (events[i].kind == tests::ConsoleEvent::Kind::kCursor && events[i].row == 2 &&
          events[i + 1].text == ack_fail()) {
        at_row_two = true;
      }
    }
    EXPECT_TRUE(at_row_two) << out;
    // Nothing more is asked of the flash: 0xDC, then straight to the exit
    // without a reset (the EC may never have entered flash mode), and the
    // keyboard as at the end of every save.
    EXPECT_EQ(s.ports.writes_to(0x66),
              (std::vector<uint8_t>{ec::EC_CMD_ENTER_FLASH, ec::EC_CMD_EXIT_FLASH}));
    EXPECT_EQ(s.ports.writes_to(0x64),
              c.k ? std::vector<uint8_t>{} : std::vector<uint8_t>{ec::KBC_CMD_ENABLE_KBD});
    EXPECT_FALSE(s.env.channel.stopped());
    EXPECT_FALSE(s.sim.machine().flash_mode());
    EXPECT_EQ(s.sim.machine().ec().resets(), 0u);
  }
}

// Whatever already has the temporary file's name (on the host possibly a
// planted link, here an earlier save that could not replace QVEFW.bin) is
// neither written nor removed, and no port is touched.
TEST(SaveMode, ATemporaryFileAlreadyThereIsLeftAndNothingSaved) {
  QvxSim s({}, kFrontEnd);
  s.files.files["QVEFW.bin"] = {1, 2, 3};
  s.files.files["QVEFW.tmp"] = {4, 5, 6};
  EXPECT_EQ(qvx::save_mode(s.env, save(64)), 1);
  const std::string out = s.out();
  EXPECT_NE(out.find(raw("qvx.save.temp_exists")), std::string::npos) << out;
  EXPECT_EQ(out.find(raw("qvx.save.open_fail")), std::string::npos) << out;
  EXPECT_EQ(s.files.files["QVEFW.tmp"], (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(s.ports.accesses.empty());
  EXPECT_EQ(s.memory.live, 0);
}

struct TimeoutCase {
  std::string name;
  void (*fault)(sim::Faults&);
};

TEST(SaveMode, AWaitThatRunsOutEndsWithoutSuccess) {
  const TimeoutCase cases[] = {
      {"silent EC", [](sim::Faults& f) { f.ec_silent = true; }},
      {"no acknowledgement", [](sim::Faults& f) { f.ack = sim::AckFault::kMissing; }},
      {"busy flash", [](sim::Faults& f) { f.stuck_busy = true; }},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim s({}, kFrontEnd);
    s.files.files["QVEFW.bin"] = {1, 2, 3};
    c.fault(s.sim.machine().faults());
    EXPECT_EQ(qvx::save_mode(s.env, save(64)), 1);
    EXPECT_TRUE(s.env.channel.stopped());
    EXPECT_EQ(s.out().find(save_ok()), std::string::npos);
    EXPECT_EQ(s.memory.live, 0);
    // A save that stopped leaves the previous backup as it was.
    EXPECT_EQ(s.files.files["QVEFW.bin"], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.files.files.count("QVEFW.tmp"), 0u);
    if (c.name != "silent EC") {
      // The EC still listens: flash mode is left without a reset, and the
      // keyboard is enabled as at the end of every save.
      EXPECT_FALSE(s.sim.machine().flash_mode());
      EXPECT_EQ(s.ports.writes_to(0x66).back(), ec::EC_CMD_EXIT_FLASH);
      EXPECT_EQ(s.ports.writes_to(0x64), std::vector<uint8_t>{ec::KBC_CMD_ENABLE_KBD});
      EXPECT_EQ(s.sim.machine().ec().resets(), 0u);
    }
  }
}

}  // namespace
}  // namespace tests

namespace tests {
namespace {

// A size refused for its range is named as it was typed, though the number
// itself stops at the 32-bit range.
TEST(SaveMode, ARefusedSizeIsNamedAsTyped) {
  const struct {
    const char* typed;
    bool too_large;
  } cases[] = {
      {"99999999999999999999", true},
      {"2147483648", true},
      {"-99999999999999999999", false},
      {"+16", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QvxSim s({}, kFrontEnd);
    Argv argv({"qvx", "/S", c.typed});
    EXPECT_EQ(qvx::qvx_main(s.env, argv.argc(), argv.argv()), 1);
    const std::string line = c.too_large ? printed("qvx.save.too_large", c.typed, kMaxSaveKb)
                                         : printed("qvx.save.too_small", c.typed, kPieceKb);
    EXPECT_NE(s.out().find(line), std::string::npos) << s.out();
    EXPECT_EQ(s.files.files.count("QVEFW.bin"), 0u);
  }
}

// The whole program in-process: entry, probe, decode check, walk, save.
TEST(SaveMode, WholeProgramSavesThroughTheEntry) {
  QvxSim s(preset_options("c8-plain"), kFrontEnd);
  fill_pattern(s.sim);
  Argv argv({"qvx", "/S", "64", "/j"});
  EXPECT_EQ(qvx::qvx_main(s.env, argv.argc(), argv.argv()), 0);
  const std::vector<uint8_t>& saved = s.files.files["QVEFW.bin"];
  ASSERT_EQ(saved.size(), 65536u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), s.sim.flash()));
  EXPECT_EQ(s.env.chip_id, 0x8528);
  EXPECT_EQ(s.console.events().front().kind, tests::ConsoleEvent::Kind::kClear);
  EXPECT_FALSE(s.sim.machine().flash_mode());
  // The decode check reads the idle data port on purpose; that is no fault.
  EXPECT_EQ(s.sim.machine().violation_count(), 0u) << s.sim.log_text();
  const auto& first = s.ports.accesses;
  const auto probe =
      std::find_if(first.begin(), first.end(), [](const PortAccess& a) { return a.port == 0x62; });
  ASSERT_NE(probe, first.end());
  EXPECT_FALSE(probe->write);
  EXPECT_TRUE(std::none_of(first.begin(), probe, [](const PortAccess& a) {
    return a.write && (a.port == 0x66 || a.port == 0x62);
  }));
}

}  // namespace
}  // namespace tests
