// Flash runs whose blocks would read past the image, erase each other's
// data or reach beyond the chip: refused with the flash as it was, before
// flash mode when the command line and the image tell, after the
// identification when only the flash can.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvx/modes/flash_mode.h"
#include "tests/support/qvx_test_env.h"

namespace {

using qvx::RunOptions;
using tests::has;
using tests::K;
using tests::QvxSim;
using tests::run_flash;

struct Refused {
  const char* name;
  const char* preset;
  size_t length;
  RunOptions options;
  const char* line;
};

// The presets and the refusal lines most cases share.
const char* const kFourK = "ef-dual-status";  // 4 KB sectors, 1 MB
const char* const kBlocks64 = "20-erase64k";  // erases whole 64 KB blocks only
const char* const kPast = "read past the end of the image";
const char* const kWipe = "one block's erase would wipe another block's data";
const char* const kOutside = "does not fit inside the flash chip";

TEST(BlockPlan, CombinationsTheImageCannotServeAreRefusedBeforeFlashMode) {
  const Refused cases[] = {
      {"/Mn 100 KB reads 24 KB past the image", kFourK, 100 * K, {.mn = true}, kPast},
      {"/Mn 188 KB + 4 KB", kFourK, 192 * K + 1, {.mn = true}, kPast},
      {"/BK 100 KB", kFourK, 100 * K, {.bk = true}, kPast},
      {"/BK 64 KB + 1 byte", kFourK, 64 * K + 1, {.bk = true}, kPast},
      {"/Bp 100 KB", kFourK, 100 * K, {.bp = true}, kPast},
      {"/Mn 62 KB", kFourK, 62 * K, {.mn = true}, "60 KB main code area"},
      {"/BK with /Mn", kFourK, 4 * K, {.bk = true, .mn = true}, "/BK and /Mn"},
      {"/O 1000, 128 KB", kFourK, 128 * K, {.base_offset = 0x1000}, kWipe},
      {"/O 2000, 192 KB", kFourK, 192 * K, {.base_offset = 0x2000}, kWipe},
      {"/O 20000, 192 KB", kFourK, 192 * K, {.base_offset = 0x20000}, kWipe},
      {"/O 1800", kFourK, 64 * K, {.base_offset = 0x1800}, "not a multiple of 0x1000"},
      {"/O 80", kFourK, 64 * K, {.base_offset = 0x80}, "not a multiple of 0x1000"},
      {"/O -1000", kFourK, 64 * K, {.base_offset = -0x1000}, "below zero"},
      {"/O FFFFFFFFFFFF", kFourK, 64 * K, {.base_offset = 0xFFFFFFFFFFFF}, kOutside},
      {"/O 1000000", kFourK, 64 * K, {.base_offset = 0x1000000}, kOutside},
      {"/O FF8000 past 16 MB", kFourK, 64 * K, {.base_offset = 0xFF8000}, kOutside},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with(c.preset));
    EXPECT_EQ(run_flash(q, tests::make_image(c.length), c.options), 1);
    EXPECT_TRUE(has(q.console.output(), c.line)) << q.console.output();
    EXPECT_FALSE(has(q.console.output(), "OK")) << q.console.output();
    EXPECT_EQ(q.sim.machine().access_count(), 0u);
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
  }
}

TEST(BlockPlan, WhatOnlyTheFlashTellsIsRefusedAfterItsIdentification) {
  const char* whole = "only whole 64 KB blocks";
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
    EXPECT_TRUE(has(out, c.line)) << out;
    EXPECT_FALSE(has(out, "Eraseing")) << out;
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
