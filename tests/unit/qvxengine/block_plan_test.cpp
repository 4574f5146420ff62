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

struct Options {
  bool BK = false, Mn = false, Bp = false;
  int64_t offset = 0;
};

RunOptions run_options(const Options& o) {
  RunOptions options;
  options.ImagePath = "ec.bin";
  options.ImageGiven = true;
  options.BK = o.BK;
  options.Mn = o.Mn;
  options.Bp = o.Bp;
  options.BaseOffset = o.offset;
  return options;
}

struct Refused {
  const char* name;
  const char* preset;
  size_t length;
  Options options;
  const char* line;
};

TEST(BlockPlan, CombinationsTheImageCannotServeAreRefusedBeforeFlashMode) {
  const Refused cases[] = {
      {"/Mn 100 KB reads 24 KB past the image",
       "ef-dual-status",
       100 * K,
       {.Mn = true},
       "read past the end of the image"},
      {"/Mn 188 KB + 4 KB",
       "ef-dual-status",
       192 * K + 1,
       {.Mn = true},
       "read past the end of the image"},
      {"/BK 100 KB", "ef-dual-status", 100 * K, {.BK = true}, "read past the end of the image"},
      {"/BK 64 KB + 1 byte",
       "ef-dual-status",
       64 * K + 1,
       {.BK = true},
       "read past the end of the image"},
      {"/Bp 100 KB", "ef-dual-status", 100 * K, {.Bp = true}, "read past the end of the image"},
      {"/Mn 62 KB", "ef-dual-status", 62 * K, {.Mn = true}, "60 KB main code area"},
      {"/BK with /Mn", "ef-dual-status", 4 * K, {.BK = true, .Mn = true}, "/BK and /Mn"},
      {"empty image", "ef-dual-status", 0, {}, "\n\rFile Open Fail!"},
      {"/O 1000, 128 KB",
       "ef-dual-status",
       128 * K,
       {.offset = 0x1000},
       "one block's erase would wipe another block's data"},
      {"/O 2000, 192 KB",
       "ef-dual-status",
       192 * K,
       {.offset = 0x2000},
       "one block's erase would wipe another block's data"},
      {"/O 20000, 192 KB",
       "ef-dual-status",
       192 * K,
       {.offset = 0x20000},
       "one block's erase would wipe another block's data"},
      {"/O 1800", "ef-dual-status", 64 * K, {.offset = 0x1800}, "not a multiple of 0x1000"},
      {"/O 80", "ef-dual-status", 64 * K, {.offset = 0x80}, "not a multiple of 0x1000"},
      {"/O -1000", "ef-dual-status", 64 * K, {.offset = -0x1000}, "below zero"},
      {"/O FFFFFFFFFFFF",
       "ef-dual-status",
       64 * K,
       {.offset = 0xFFFFFFFFFFFF},
       "does not fit inside the flash chip"},
      {"/O 1000000",
       "ef-dual-status",
       64 * K,
       {.offset = 0x1000000},
       "does not fit inside the flash chip"},
      {"/O FF8000 past 16 MB",
       "ef-dual-status",
       64 * K,
       {.offset = 0xFF8000},
       "does not fit inside the flash chip"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with(c.preset));
    q.files.files["ec.bin"] = tests::make_image(c.length);
    EXPECT_EQ(qvx::iFlashMode(q.env, run_options(c.options)), 1);
    EXPECT_TRUE(has(q.console.output(), c.line)) << q.console.output();
    EXPECT_FALSE(has(q.console.output(), "OK")) << q.console.output();
    EXPECT_EQ(q.sim.machine().access_count(), 0u);
    EXPECT_EQ(q.flash(), q.initial);
    EXPECT_EQ(q.memory.live, 0);
    EXPECT_EQ(q.files.open_count, q.files.close_count);
  }
}

TEST(BlockPlan, WhatOnlyTheFlashTellsIsRefusedAfterItsIdentification) {
  const Refused cases[] = {
      {"64 KB-erase part, /BK", "20-erase64k", 4 * K, {.BK = true}, "only whole 64 KB blocks"},
      {"64 KB-erase part, /Mn", "20-erase64k", 60 * K, {.Mn = true}, "only whole 64 KB blocks"},
      {"64 KB-erase part, /Bp", "20-erase64k", 60 * K, {.Bp = true}, "only whole 64 KB blocks"},
      {"64 KB-erase part, /O 1000",
       "20-erase64k",
       64 * K,
       {.offset = 0x1000},
       "only whole 64 KB blocks"},
      {"64 KB chip, /O 10000",
       "c2-page32",
       64 * K,
       {.offset = 0x10000},
       "does not fit inside the flash chip"},
      {"64 KB chip, 128 KB image", "c2-page32", 128 * K, {}, "does not fit inside the flash chip"},
      {"1 MB chip, /O F8000, 64 KB",
       "ef-dual-status",
       64 * K,
       {.offset = 0xF8000},
       "does not fit inside the flash chip"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with(c.preset));
    q.files.files["ec.bin"] = tests::make_image(c.length);
    EXPECT_EQ(qvx::iFlashMode(q.env, run_options(c.options)), 1);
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
  Options options;
  // Image bytes [from, from + count) belong at flash address `at`.
  struct Piece {
    uint32_t from, count, at;
  };
  // A layout that does not keep the image in one stretch needs one piece per stretch: with /O
  // 20000 the second 64 KB lie below the first, at 0x10000.
  std::vector<Piece> pieces;
};

TEST(BlockPlan, CombinationsThatFitStillRun) {
  const Placed cases[] = {
      {"/O 1000, 64 KB", "ef-dual-status", 64 * K, {.offset = 0x1000}, {{0, 64 * K, 0x1000}}},
      {"/O 20000, 128 KB",
       "ef-dual-status",
       128 * K,
       {.offset = 0x20000},
       {{0, 64 * K, 0x20000}, {64 * K, 64 * K, 0x10000}}},
      {"/O F0000, 64 KB: the chip's last block",
       "ef-dual-status",
       64 * K,
       {.offset = 0xF0000},
       {{0, 64 * K, 0xF0000}}},
      {"/Mn 124 KB", "ef-dual-status", 124 * K, {.Mn = true}, {{0, 124 * K, 0x1000}}},
      {"/Mn 36 KB", "ef-dual-status", 36 * K, {.Mn = true}, {{0, 36 * K, 0x1000}}},
      {"64 KB-erase part, /O 10000",
       "20-erase64k",
       64 * K,
       {.offset = 0x10000},
       {{0, 64 * K, 0x10000}}},
  };
  for (const Placed& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim q(tests::machine_with(c.preset));
    const auto image = tests::make_image(c.length);
    q.files.files["ec.bin"] = image;
    RunOptions options = run_options(c.options);
    options.j = true;
    EXPECT_EQ(qvx::iFlashMode(q.env, options), 0) << q.console.output();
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
