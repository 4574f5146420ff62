// Flash runs whose blocks would read past the image, erase each other's
// data or reach beyond the chip: refused with the flash as it was, before
// flash mode when the command line and the image tell, after the
// identification when only the flash can.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qvx/flash/block_plan.h"
#include "qvx/modes/flash_mode.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"
#include "tests/support/recording_console.h"

namespace {

using qvx::RunOptions;
using tests::has;
using tests::K;
using tests::QvxSim;
using tests::run_flash;
using tests::texts::printed;
using tests::texts::raw;

struct Refused {
  const char* name;
  const char* preset;
  size_t length;
  RunOptions options;
  const char* refusal;  // its slot in qvx.plan
};

// The presets and the refusals most cases share.
const char* const kFourK = "ef-dual-status";  // 4 KB sectors, 1 MB
const char* const kBlocks64 = "20-erase64k";  // erases whole 64 KB blocks only
const char* const kPast = "past_image";
const char* const kWipe = "blocks_overlap";
const char* const kOutside = "past_chip";
const char* const kBootFull = "bk_too_large";
const char* const kBackupFull = "bp_too_large";

std::string refusal_line(const char* slot) {
  return raw(std::string("qvx.plan.") + slot);
}

// The size lines every flash run prints first, for an image of `length`.
std::string image_lines(size_t length) {
  const int pages = static_cast<int>((length + K - 1) / K);
  const int blocks = static_cast<int>((length + 64 * K - 1) / (64 * K));
  return printed("qvx.image.file_size", pages) +
         printed("qvx.image.block_counts", 0, blocks, pages);
}

// Each refusal the plan can give, and the slot of its line.
TEST(BlockPlan, EveryRefusalLineIsItsExpectedText) {
  using R = qvx::PlanRefusal;
  const struct {
    R refusal;
    const char* slot;
  } cases[] = {
      {R::boot_and_main, "bk_and_mn"},
      {R::main_area_full, "mn_too_large"},
      {R::boot_block_full, "bk_too_large"},
      {R::backup_area_full, "bp_too_large"},
      {R::past_image, "past_image"},
      {R::offset_negative, "offset_negative"},
      {R::offset_unaligned, "offset_unaligned"},
      {R::blocks_overlap, "blocks_overlap"},
      {R::beyond_chip, "past_chip"},
      {R::block_erase_only, "whole_blocks_only"},
  };
  std::set<std::string> slots;
  for (const auto& c : cases) {
    EXPECT_EQ(tests::utf16_to_utf8(qvx::plan_refusal_text(c.refusal)), refusal_line(c.slot))
        << c.slot;
    slots.insert(c.slot);
  }
  EXPECT_EQ(tests::utf16_to_utf8(qvx::plan_refusal_text(R::none)), "");
  // No slot of the group that no refusal prints.
  std::set<std::string> in_fixture;
  for (const auto& [key, text] : tests::texts::all()) {
    if (key.starts_with("qvx.plan.")) in_fixture.insert(key.substr(9));
  }
  EXPECT_EQ(in_fixture, slots);
}

TEST(BlockPlan, CombinationsTheImageCannotServeAreRefusedBeforeFlashMode) {
  const Refused cases[] = {
      {"/Mn 100 KB reads 24 KB past the image", kFourK, 100 * K, {.mn = true}, kPast},
      {"/Mn 188 KB + 4 KB", kFourK, 192 * K + 1, {.mn = true}, kPast},
      {"/BK 100 KB", kFourK, 100 * K, {.bk = true}, kPast},
      {"/BK 64 KB + 1 byte", kFourK, 64 * K + 1, {.bk = true}, kPast},
      {"/Bp 100 KB", kFourK, 100 * K, {.bp = true}, kPast},
      {"/Mn 62 KB", kFourK, 62 * K, {.mn = true}, "mn_too_large"},
      {"/BK with /Mn", kFourK, 4 * K, {.bk = true, .mn = true}, "bk_and_mn"},
      // /BK erases and writes the 4 KB boot block, /Bp a 60 KB backup area;
      // their checks read up to the image's end.
      {"/BK 64 KB: its checks read 64 KB", kFourK, 64 * K, {.bk = true}, kBootFull},
      {"/BK 4 KB + 1 byte", kFourK, 4 * K + 1, {.bk = true}, kBootFull},
      {"/BK 128 KB", kFourK, 128 * K, {.bk = true}, kBootFull},
      {"/BK 64 KB, /O 10000", kFourK, 64 * K, {.bk = true, .base_offset = 0x10000}, kBootFull},
      {"/BK /Bp 8 KB", kFourK, 8 * K, {.bk = true, .bp = true}, kBootFull},
      {"/Bp 64 KB: its verify reads 64 KB", kFourK, 64 * K, {.bp = true}, kBackupFull},
      {"/Bp 60 KB + 1 byte", kFourK, 60 * K + 1, {.bp = true}, kBackupFull},
      {"/Bp 128 KB", kFourK, 128 * K, {.bp = true}, kBackupFull},
      {"/Mn /Bp 124 KB: block 1 verifies 64 KB",
       kFourK,
       124 * K,
       {.mn = true, .bp = true},
       kBackupFull},
      {"/Bp 64 KB on AAI words", "bf-aai-word", 64 * K, {.bp = true}, kBackupFull},
      {"/O 1000, 128 KB", kFourK, 128 * K, {.base_offset = 0x1000}, kWipe},
      {"/O 2000, 192 KB", kFourK, 192 * K, {.base_offset = 0x2000}, kWipe},
      {"/O 20000, 192 KB", kFourK, 192 * K, {.base_offset = 0x20000}, kWipe},
      {"/O 1800", kFourK, 64 * K, {.base_offset = 0x1800}, "offset_unaligned"},
      {"/O 80", kFourK, 64 * K, {.base_offset = 0x80}, "offset_unaligned"},
      {"/O -1000", kFourK, 64 * K, {.base_offset = -0x1000}, "offset_negative"},
      {"/O FFFFFFFFFFFF", kFourK, 64 * K, {.base_offset = 0xFFFFFFFFFFFF}, kOutside},
      {"/O 1000000", kFourK, 64 * K, {.base_offset = 0x1000000}, kOutside},
      {"/O FF8000 past 16 MB", kFourK, 64 * K, {.base_offset = 0xFF8000}, kOutside},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with(c.preset));
    EXPECT_EQ(run_flash(q, tests::make_image(c.length), c.options), 1);
    // The size lines, then the refusal, and nothing of flash mode.
    EXPECT_EQ(q.console.output(), image_lines(c.length) + refusal_line(c.refusal));
    EXPECT_EQ(q.env.result.reason, tests::trimmed(refusal_line(c.refusal)));
    EXPECT_EQ(q.sim.machine().access_count(), 0u);
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
  }
}

TEST(BlockPlan, WhatOnlyTheFlashTellsIsRefusedAfterItsIdentification) {
  const char* whole = "whole_blocks_only";
  const Refused cases[] = {
      {"64 KB-erase part, /BK", kBlocks64, 4 * K, {.bk = true}, whole},
      {"64 KB-erase part, /Mn", kBlocks64, 60 * K, {.mn = true}, whole},
      {"64 KB-erase part, /Bp", kBlocks64, 60 * K, {.bp = true}, whole},
      {"64 KB-erase part, /O 1000", kBlocks64, 64 * K, {.base_offset = 0x1000}, whole},
      {"64 KB chip, /O 10000", "c2-page32", 64 * K, {.base_offset = 0x10000}, kOutside},
      {"64 KB chip, 128 KB image", "c2-page32", 128 * K, {}, kOutside},
      {"1 MB chip, /O F8000, 64 KB", kFourK, 64 * K, {.base_offset = 0xF8000}, kOutside},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with(c.preset));
    EXPECT_EQ(run_flash(q, tests::make_image(c.length), c.options), 1);
    const std::string out = q.console.output();
    const std::string line = refusal_line(c.refusal);
    // After the refusal only the state line: flash mode left, nothing changed.
    const std::string state =
        printed("qvx.state.line", raw("qvx.state.left").c_str(), raw("qvx.state.unchanged").c_str(),
                raw("qvx.state.safe").c_str());
    ASSERT_TRUE(has(out, line + state)) << out;
    EXPECT_EQ(out.find(line) + line.size() + state.size(), out.size()) << out;
    EXPECT_EQ(q.env.result.outcome, ec::RunOutcome::refused);
    EXPECT_EQ(q.env.result.reason, tests::trimmed(line));
    for (const char* erase : {"qvx.flash.erase", "qvx.flash.area_erase"}) {
      EXPECT_FALSE(has(out, raw(erase))) << out;
    }
    EXPECT_EQ(q.flash(), q.initial);
    // Flash mode left without a reset, the keyboard back on.
    EXPECT_EQ(q.ec_commands(), (std::vector<uint8_t>{0xDC, 0xFC}));
    EXPECT_EQ(q.kbc_commands(), (std::vector<uint8_t>{0xAD, 0xAE}));
    EXPECT_FALSE(q.sim.machine().flash_mode());
    EXPECT_TRUE(q.sim.no_violations());
    EXPECT_EQ(q.memory.live, 0);
  }
}

struct Placed {
  const char* name;
  const char* preset;
  size_t length;
  RunOptions options;
  // Image bytes [from, from + count) belong at flash address `at`.
  struct Piece {
    uint32_t from, count, at;
  };
  std::vector<Piece> pieces;
};

TEST(BlockPlan, CombinationsThatFitStillRun) {
  const Placed cases[] = {
      {"/O 1000, 64 KB", kFourK, 64 * K, {.base_offset = 0x1000}, {{0, 64 * K, 0x1000}}},
      {"/O 20000, 128 KB",
       kFourK,
       128 * K,
       {.base_offset = 0x20000},
       {{0, 64 * K, 0x20000}, {64 * K, 64 * K, 0x10000}}},
      {"/O F0000: the last block",
       kFourK,
       64 * K,
       {.base_offset = 0xF0000},
       {{0, 64 * K, 0xF0000}}},
      {"/Mn 124 KB", kFourK, 124 * K, {.mn = true}, {{0, 124 * K, 0x1000}}},
      {"/Mn 36 KB", kFourK, 36 * K, {.mn = true}, {{0, 36 * K, 0x1000}}},
      // The areas' checks stay inside what they erase and write.
      {"/BK 1000 bytes", kFourK, 1000, {.bk = true}, {{0, 1000, 0}}},
      {"/BK 4 KB, /O 10000",
       kFourK,
       4 * K,
       {.bk = true, .base_offset = 0x10000},
       {{0, 4 * K, 0x10000}}},
      {"/Bp 60 KB, /O 20000",
       kFourK,
       60 * K,
       {.bp = true, .base_offset = 0x20000},
       {{0, 60 * K, 0x31000}}},
      {"/Bp 60 KB on AAI words", "bf-aai-word", 60 * K, {.bp = true}, {{0, 60 * K, 0x11000}}},
      {"64 KB erase, /O 10000",
       kBlocks64,
       64 * K,
       {.base_offset = 0x10000},
       {{0, 64 * K, 0x10000}}},
  };
  for (const Placed& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::on_slow_bus(tests::machine_with(c.preset)));
    const auto image = tests::make_image(c.length);
    RunOptions options = c.options;
    options.j = true;
    EXPECT_EQ(run_flash(q, image, options), 0) << q.console.output();
    const auto flash = q.flash();
    for (const auto& piece : c.pieces) {
      EXPECT_TRUE(std::equal(image.begin() + piece.from, image.begin() + piece.from + piece.count,
                             flash.begin() + piece.at))
          << "image " << piece.from << " at " << piece.at;
    }
    EXPECT_TRUE(q.sim.no_violations());
  }
}

}  // namespace
