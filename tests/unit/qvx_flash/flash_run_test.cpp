// Whole flash runs of qvx against the simulated notebook: what each path
// leaves in the flash (and leaves untouched), the lines it prints, and its
// commands to the EC and the keyboard controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "qvx/modes/flash_mode.h"
#include "sim/host/sim_machine.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"

namespace {

using qvx::RunOptions;
using tests::K;
using tests::marks;
using tests::QvxSim;
using tests::run_flash;
using tests::text_head;
using tests::trimmed;
using tests::texts::printed;
using tests::texts::raw;

struct Range {
  uint32_t start;
  uint32_t length;
};
struct Copy {
  uint32_t flash;
  uint32_t image;
  uint32_t length;
};

struct FlashCase {
  const char* name;
  const char* preset;
  size_t image_length;
  RunOptions options;         // the area switches and /O; run_flash names the image
  std::vector<Range> erased;  // end up 0xFF where nothing is programmed
  std::vector<Copy> programmed;
  uint16_t chip_id = 0x8528;
};

std::vector<uint8_t> expected_flash(const std::vector<uint8_t>& initial,
                                    const std::vector<uint8_t>& image, const FlashCase& c) {
  std::vector<uint8_t> out = initial;
  for (const Range& r : c.erased) {
    for (uint32_t i = 0; i < r.length; ++i) out[r.start + i] = 0xFF;
  }
  for (const Copy& p : c.programmed) {
    for (uint32_t i = 0; i < p.length; ++i) out[p.flash + i] = image[p.image + i];
  }
  return out;
}

// First differing address, for a readable failure.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i] != want[i]) {
      char text[96];
      snprintf(text, sizeof text, "flash[0x%zx] = 0x%02x, expected 0x%02x", i, got[i], want[i]);
      return text;
    }
  }
  return got.size() == want.size() ? "" : "sizes differ";
}

// The flash `initial` with `image` written from address 0.
std::vector<uint8_t> image_at_zero(std::vector<uint8_t> initial,
                                   const std::vector<uint8_t>& image) {
  std::copy(image.begin(), image.end(), initial.begin());
  return initial;
}

// The erase, blank check, program and verify lines of one block (or area),
// n marks each. The area paths have their own erase line.
std::vector<std::string> stage_lines(int n, bool area) {
  return {
      raw(area ? "qvx.flash.area_erase" : "qvx.flash.erase") + marks(n) + raw("qvx.flash.erase_ok"),
      raw("qvx.flash.erase_verify") + marks(n) + raw("qvx.flash.erase_verify_ok"),
      raw("qvx.flash.program") + marks(n) + raw("qvx.flash.program_ok"),
      raw("qvx.flash.verify") + marks(n) + raw("qvx.flash.verify_ok")};
}

// The lines that tell a failure in a flash run.
const char* const kFailureLines[] = {
    "qvx.entry.ack_fail",          "qvx.entry.wrong_ack_fail", "qvx.state.check_line",
    "qvx.flash.erase_verify_fail", "qvx.flash.verify_fail",    "qvx.image.open_fail",
    "qvx.image.size_read_fail",    "qvx.image.read_fail",      "qvx.command_line.flash_update_fail",
};

// The lines of flash-mode entry and the identification's start, as a flash
// run prints them one after the other.
std::string entry_lines() {
  return raw("qvx.entry.send_kbc_ad") + raw("qvx.entry.send_ec_dc") +
         raw("qvx.entry.read_ec_data") + raw("qvx.entry.ack_ok") + raw("qvx.identify.id_start");
}

// Every path of a flash run: what it erases and programs.
const std::vector<FlashCase>& flash_cases() {
  const char* w = "ef-dual-status";
  static const std::vector<FlashCase> cases = {
      // name, preset, image length, options, erased, programmed (flash, image, length), chip
      {"/BK 4K", w, 4 * K, {.bk = true}, {{0, 4 * K}}, {{0, 0, 4 * K}}},
      {"/Mn 60K", w, 60 * K, {.mn = true}, {{0x1000, 60 * K}}, {{0x1000, 0, 60 * K}}},
      {"/Mn 124K",
       w,
       124 * K,
       {.mn = true},
       {{0x1000, 124 * K}},
       {{0x1000, 0, 60 * K}, {0x10000, 0xF000, 64 * K}}},
      {"/Bp 60K", w, 60 * K, {.bp = true}, {{0x11000, 60 * K}}, {{0x11000, 0, 60 * K}}},
      {"/O 1000 64K",
       w,
       64 * K,
       {.base_offset = 0x1000},
       {{0x1000, 64 * K}},
       {{0x1000, 0, 64 * K}}},
      {"62K on 4K sectors", w, 62 * K, {}, {{0, 64 * K}}, {{0, 0, 62 * K}}},
      {"62K on 1K units", "qve-eflash", 62 * K, {}, {{0, 62 * K}}, {{0, 0, 62 * K}}},
      {"32K stops the erase at 32K", w, 32 * K, {}, {{0, 32 * K}}, {{0, 0, 32 * K}}},
      {"96K: block 1 half", w, 96 * K, {}, {{0, 96 * K}}, {{0, 0, 96 * K}}},
      {"halved, 0x6E52: upper", w, 256 * K, {}, {{0, 128 * K}}, {{0, 128 * K, 128 * K}}, 0x6E52},
      {"halved, 0x6E0C: lower", w, 256 * K, {}, {{0, 128 * K}}, {{0, 0, 128 * K}}, 0x6E0C},
      {"AAI byte (RES 0xBF)", "bf-aai-byte", 64 * K, {}, {{0, 64 * K}}, {{0, 0, 64 * K}}},
      {"AAI word", "bf-aai-word", 64 * K, {}, {{0, 64 * K}}, {{0, 0, 64 * K}}},
      {"AAI word, odd length", "bf-aai-word", 1001, {}, {{0, 64 * K}}, {{0, 0, 1001}}},
      {"AAI word, odd length, 1K units", "qve-eflash", 1001, {}, {{0, 1 * K}}, {{0, 0, 1001}}},
      {"AAI word, RES 0xFF", "qve-eflash-b", 70 * K + 3, {}, {{0, 71 * K}}, {{0, 0, 70 * K + 3}}},
      {"32-byte pieces", "c2-page32", 64 * K, {}, {{0, 64 * K}}, {{0, 0, 64 * K}}},
      {"32-byte pieces, /BK 4K", "c2-page32", 4 * K, {.bk = true}, {{0, 4 * K}}, {{0, 0, 4 * K}}},
      {"32-byte pieces, 1000 bytes", "c2-page32", 1000, {}, {{0, 64 * K}}, {{0, 0, 1000}}},
      {"c2-page256: 32-byte pieces too", "c2-page256", 64 * K, {}, {{0, 64 * K}}, {{0, 0, 64 * K}}},
      {"0xD8 erase in 4K steps", "20-erase64k", 100 * K, {}, {{0, 128 * K}}, {{0, 0, 100 * K}}},
  };
  return cases;
}

TEST(FlashRun, PathsLeaveTheFlashAsDescribed) {
  const std::vector<FlashCase>& cases = flash_cases();
  for (const FlashCase& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::on_slow_bus(tests::machine_with(c.preset)), {.chip_id = c.chip_id});
    const auto image = tests::make_image(c.image_length, static_cast<uint32_t>(c.image_length));
    EXPECT_EQ(run_flash(q, image, c.options), 0);
    EXPECT_EQ(first_difference(q.flash(), expected_flash(q.initial, image, c)), "")
        << q.console.output().substr(0, 4000);
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFE}));
    EXPECT_EQ(q.kbc_commands(), (std::vector<uint8_t>{0xAD, 0xAE}));
    for (const char* failure : kFailureLines) {
      EXPECT_EQ(q.console.output().find(text_head(failure)), std::string::npos)
          << failure << q.console.output();
    }
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
    EXPECT_TRUE(q.sim.no_violations());
  }
}

// A range list as the plan gives it: first and last address, ranges that
// touch joined.
std::vector<std::pair<uint32_t, uint32_t>> joined(std::vector<std::pair<uint32_t, uint32_t>> in) {
  std::sort(in.begin(), in.end());
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& r : in) {
    if (!out.empty() && out.back().second + 1 == r.first) {
      out.back().second = r.second;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> listed(const ec::PlanRanges& ranges) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint8_t i = 0; i < ranges.count; ++i)
    out.emplace_back(ranges.range[i].first, ranges.range[i].last);
  return out;
}

// The dry run of every path: it names the ranges the real run erases and
// programs (the table above), identifies the part in flash mode and leaves
// it with 0xFC, never the resetting exit, and changes nothing: the flash,
// its status register and every erase or write command stay untouched.
TEST(FlashRun, PlanNamesEveryPathsRangesAndChangesNothing) {
  for (const FlashCase& c : flash_cases()) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::on_slow_bus(tests::machine_with(c.preset)), {.chip_id = c.chip_id});
    q.env.plan = true;
    const uint8_t status_before = q.sim.machine().spi().peek_status();
    const auto image = tests::make_image(c.image_length, static_cast<uint32_t>(c.image_length));
    EXPECT_EQ(run_flash(q, image, c.options), 0) << q.console.output().substr(0, 4000);
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_EQ(q.sim.machine().spi().peek_status(), status_before);
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_TRUE(q.sim.no_violations());
    EXPECT_EQ(q.env.result.outcome, ec::RunOutcome::planned);
    const ec::FlashPlan& plan = q.env.result.plan;
    ASSERT_TRUE(plan.made);
    std::vector<std::pair<uint32_t, uint32_t>> erased, programmed;
    for (const Range& r : c.erased) erased.emplace_back(r.start, r.start + r.length - 1);
    for (const Copy& p : c.programmed) programmed.emplace_back(p.flash, p.flash + p.length - 1);
    EXPECT_EQ(listed(plan.erase), joined(erased));
    EXPECT_EQ(listed(plan.program), joined(programmed));
    EXPECT_EQ(plan.exit_command, 0xFE);  // the real run's exit: without /J it resets the EC
    const std::string out = q.console.output();
    EXPECT_NE(out.find(raw("plan.header")), std::string::npos);
    EXPECT_NE(out.find(printed("qvx.flash.plan_left", 0xFC)), std::string::npos);
    EXPECT_NE(out.find(raw("plan.go_ahead")), std::string::npos);
    for (const char* failure : kFailureLines) {
      EXPECT_EQ(out.find(text_head(failure)), std::string::npos) << failure;
    }
  }
}

TEST(FlashRun, A64KImageOnEveryPreset) {
  for (const std::string& preset : sim::preset_names()) {
    SCOPED_TRACE(preset);
    QvxSim q(tests::on_slow_bus(tests::machine_with(preset)));
    const auto image = tests::make_image(64 * K, 7);
    EXPECT_EQ(run_flash(q, image, RunOptions{}), 0);
    EXPECT_EQ(first_difference(q.flash(), image_at_zero(q.initial, image)), "");
    const std::string out = q.console.output();
    EXPECT_NE(out.find(printed("qvx.image.file_size", 64)), std::string::npos);
    EXPECT_NE(out.find(printed("qvx.image.block_counts", 0, 1, 64)), std::string::npos);
    EXPECT_NE(out.find(entry_lines()), std::string::npos);
    EXPECT_NE(out.find(printed("qvx.flash.block_debug", 0, 1)), std::string::npos);
    EXPECT_NE(out.find(printed("qvx.flash.block_number", 0)), std::string::npos);
    for (const std::string& line : stage_lines(16, false)) {
      EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(out.find(text_head("qvx.flash.base_offset")), std::string::npos);
    EXPECT_TRUE(q.sim.no_violations());
  }
}

TEST(FlashRun, AreaPathsPrintTheirBaseOffsetAndMarks) {
  struct Case {
    const char* name;
    size_t length;
    RunOptions options;
    std::string offset_line;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"/BK",
       4 * K,
       {.bk = true},
       printed("qvx.flash.base_offset", 0, 0, 0),
       stage_lines(16, true)},
      {"/Mn",
       60 * K,
       {.mn = true},
       printed("qvx.flash.base_offset", 0, 0x10, 0),
       stage_lines(15, true)},
      {"/Bp", 60 * K, {.bp = true}, printed("qvx.flash.base_offset", 1, 0x10, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with("ef-dual-status"));
    EXPECT_EQ(run_flash(q, tests::make_image(c.length), c.options), 0);
    EXPECT_NE(q.console.output().find(c.offset_line), std::string::npos) << c.offset_line;
    for (const std::string& line : c.lines) {
      EXPECT_NE(q.console.output().find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(q.sim.no_violations());
  }
}

// Block 0's blank check and verify would run over the whole first 64 KB,
// of which /BK erases and writes only 4 KB: such a run could pass only
// where the flash and the image happen to be blank alike, so it is refused
// before flash mode even then.
TEST(FlashRun, BkWithALargerImageIsRefusedEvenWhereItsChecksWouldPass) {
  QvxSim q(tests::machine_with("ef-dual-status"));
  auto image = tests::make_image(128 * K, 3);
  std::fill(image.begin() + 4 * K, image.begin() + 64 * K, 0xFF);
  std::fill(q.sim.flash() + 4 * K, q.sim.flash() + 64 * K, 0xFF);
  q.initial = q.flash();
  EXPECT_EQ(run_flash(q, image, {.bk = true}), 1);
  EXPECT_TRUE(tests::has(q.console.output(), raw("qvx.plan.bk_too_large"))) << q.console.output();
  EXPECT_EQ(q.sim.machine().access_count(), 0u);
  EXPECT_EQ(q.flash(), q.initial);
}

TEST(FlashRun, OptionsChooseTheEcAndKeyboardCommands) {
  struct Case {
    const char* name;
    bool older_chip;     // run on every chip the simulated EC wants the preparatory command of
    RunOptions options;  // /e, /j, /k
    std::vector<uint8_t> ec;
    std::vector<uint8_t> kbc;
  };
  const Case cases[] = {
      {"plain", false, {}, {0xDC, 0xFE}, {0xAD, 0xAE}},
      {"/j", false, {.j = true}, {0xDC, 0xFC}, {0xAD, 0xAE}},
      {"/k", false, {.k = true}, {0xDC, 0xFE}, {}},
      {"/e without an older chip", false, {.e = true}, {0xDC, 0xFE}, {0xAD, 0xAE}},
      {"older chip", true, {}, {0xDE, 0xDC, 0xFE}, {0xAD, 0xAE}},
      {"older chip /e", true, {.e = true}, {0xDD, 0xDC, 0xFE}, {0xAD, 0xAE}},
      {"older chip /e /j /k", true, {.e = true, .j = true, .k = true}, {0xDD, 0xDC, 0xFC}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> chips =
        c.older_chip ? std::vector<uint16_t>(std::begin(sim::kChipsWantingPrep),
                                             std::end(sim::kChipsWantingPrep))
                     : std::vector<uint16_t>{0x8528};
    for (const uint16_t chip_id : chips) {
      SCOPED_TRACE(std::string(c.name) + " " + tests::chip_name(chip_id));
      auto machine = tests::machine_with("c8-plain");
      machine.config.chip_id = chip_id;
      machine.config.prep_required = sim::chip_needs_flash_prep(chip_id);
      QvxSim q(machine, {.chip_id = chip_id});
      const auto image = tests::make_image(4 * K);
      EXPECT_EQ(run_flash(q, image, c.options), 0);
      EXPECT_TRUE(std::equal(image.begin(), image.end(), q.sim.flash()));
      EXPECT_EQ(q.ec_commands(), c.ec);
      EXPECT_EQ(q.kbc_commands(), c.kbc);
      EXPECT_EQ(q.console.output().find(raw("qvx.entry.send_kbc_ad")) != std::string::npos,
                !c.options.k);
      EXPECT_TRUE(q.sim.no_violations());
    }
  }
}

// An empty image: its size lines, flash mode entered and the flash
// identified, no block, the usual way out; exit 0. A size other than 0
// still stops at the size check, before any port access.
TEST(FlashRun, EmptyImageRunsNoBlock) {
  for (const bool Mn : {false, true}) {
    SCOPED_TRACE(Mn ? "/Mn" : "");
    QvxSim q(tests::machine_with("ef-dual-status"));
    RunOptions options;
    options.mn = Mn;
    EXPECT_EQ(run_flash(q, {}, options), 0);
    std::string id_bytes;
    for (const int b : {0xef, 0x40, 0x14, 0x00}) id_bytes += printed("qvx.identify.id_byte", b);
    EXPECT_EQ(q.console.output(),
              printed("qvx.image.file_size", 0) + printed("qvx.image.block_counts", 0, 0, 0) +
                  entry_lines() + raw("qvx.identify.follow_enter") +
                  raw("qvx.identify.device_id_head") + id_bytes + raw("qvx.identify.follow_exit") +
                  raw("qvx.identify.id_end") + printed("qvx.flash.block_debug", 0, 0));
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFE}));
    EXPECT_EQ(q.kbc_commands(), (std::vector<uint8_t>{0xAD, 0xAE}));
    EXPECT_EQ(q.spi_opcodes(), (std::vector<uint8_t>{0x05, 0x9F})) << "identified, nothing more";
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
    q.sim.expect_no_violations();
  }
  QvxSim q(tests::machine_with("ef-dual-status"));
  RunOptions options;
  options.size_k = 64;
  EXPECT_EQ(run_flash(q, {}, options), 1);
  EXPECT_EQ(q.console.output(), printed("qvx.image.file_size", 0) + raw("qvx.image.size_mismatch"));
  EXPECT_EQ(q.sim.machine().access_count(), 0u);
}

TEST(FlashRun, EachManufacturerGetsItsEraseAndProgramOpcodes) {
  struct Case {
    const char* preset;
    uint8_t erase_opcode;
    size_t erases;
    uint8_t program_opcode;
    size_t programs;
  };
  const Case cases[] = {
      {"ef-dual-status", 0x20, 16, 0x02, 256},  // 4 KB sectors, 256-byte pages
      {"c8-plain", 0x20, 16, 0x02, 256},
      {"20-erase64k", 0xD8, 16, 0x02, 256},       // block erase in 4 KB steps
      {"qve-eflash", 0xD7, 64, 0xAD, 32768 + 1},  // 1 KB units; the last 0xAD carries no data
      {"bf-aai-word", 0x20, 16, 0xAD, 32768 + 1},
      {"bf-aai-byte", 0x20, 16, 0xAF, 65536 + 1},
      {"c2-page32", 0x20, 16, 0x02, 2048},   // 32-byte pieces
      {"c2-page256", 0x20, 16, 0x02, 2048},  // the same capacity byte: the same pieces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    QvxSim q(tests::on_slow_bus(tests::machine_with(c.preset)));
    EXPECT_EQ(run_flash(q, tests::make_image(64 * K, 5), RunOptions{}), 0);
    const auto ops = q.spi_opcodes();
    EXPECT_EQ(static_cast<size_t>(std::count(ops.begin(), ops.end(), c.erase_opcode)), c.erases);
    EXPECT_EQ(static_cast<size_t>(std::count(ops.begin(), ops.end(), c.program_opcode)),
              c.programs);
    EXPECT_TRUE(q.sim.no_violations());
  }
}

TEST(FlashRun, FixedLinesOfTheHalvedImageAndThe32BytePieces) {
  {
    SCOPED_TRACE("halved image: the count line shows the whole image's blocks");
    QvxSim q(tests::machine_with("ef-dual-status"), {.chip_id = 0x6E52});
    EXPECT_EQ(run_flash(q, tests::make_image(256 * K), RunOptions{}), 0);
    const std::string out = q.console.output();
    EXPECT_NE(out.find(printed("qvx.flash.block_debug", 0, 4)), std::string::npos);
    EXPECT_NE(out.find(printed("qvx.flash.block_number", 1)), std::string::npos);
    EXPECT_EQ(out.find(trimmed(printed("qvx.flash.block_number", 2))), std::string::npos);
  }
  {
    SCOPED_TRACE("/BK on 32-byte pieces: 128 pieces, one mark");
    QvxSim q(tests::machine_with("c2-page32"));
    EXPECT_EQ(run_flash(q, tests::make_image(4 * K), {.bk = true}), 0);
    EXPECT_NE(
        q.console.output().find(raw("qvx.flash.program") + marks(1) + raw("qvx.flash.program_ok")),
        std::string::npos);
    const auto ops = q.spi_opcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x02), 128);
  }
}

}  // namespace
