// The version mode against simulated BRAM and EC-space contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ec/console.h"
#include "qvx/identify/version_text.h"
#include "qvx/modes/version_mode.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"

namespace tests {
namespace {

using qvx::RunOptions;

using texts::printed;
using texts::raw;

// The text of a slot before its first conversion.
std::string head(const char* key) {
  const std::string& text = raw(key);
  return text.substr(0, text.find('%'));
}

// EC-space bytes as the plain /V prints them: each in decimal, one print
// each, joined by the separator.
std::string ec_bytes(const std::vector<int>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += raw("qvx.version.byte_separator");
    text += printed("qvx.version.byte", bytes[i]);
  }
  return text;
}

RunOptions vb(const char* text) {
  RunOptions o;
  o.v = o.vb = true;
  o.version_text = text;
  return o;
}

struct CompareCase {
  const char* input;
  int exit_value;
  uint8_t attribute;
  const char* verdict;  // the slot of the verdict line
};

TEST(VersionMode, BramVersionAgainstAText) {
  // The running version is 04A (BRAM bytes 4 and 0x41).
  const CompareCase cases[] = {
      {"04A", 1, ec::ATTR_LIGHT_RED, "qvx.version.not_newer"},
      {"04B", 0, ec::ATTR_LIGHT_GREEN, "qvx.version.newer"},
      {"049", 1, ec::ATTR_LIGHT_RED, "qvx.version.not_newer"},
      {"4A", 0, ec::ATTR_LIGHT_GREEN, "qvx.version.newer"},    // text order: 04A < 4A
      {"04", 1, ec::ATTR_LIGHT_RED, "qvx.version.not_newer"},  // a proper prefix is the smaller
      {"04A0", 0, ec::ATTR_LIGHT_GREEN, "qvx.version.newer"},
      {"\xC4", 0, ec::ATTR_LIGHT_GREEN, "qvx.version.newer"},  // bytes compare unsigned
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.input);
    QvxSim s({}, kFrontEnd);
    EXPECT_EQ(qvx::version_mode(s.env, vb(c.input)), c.exit_value);
    const std::string out = s.out();
    EXPECT_NE(out.find(printed("qvx.version.chip_id", 0x8528)), std::string::npos) << out;
    EXPECT_NE(out.find(printed("qvx.version.fw_h_l", 4, 0x41) + printed("qvx.version.sio", "04A")),
              std::string::npos)
        << out;
    EXPECT_EQ(s.console.output_in(c.attribute), raw(c.verdict) + raw("qvx.version.verdict_end"));
    EXPECT_EQ(s.console.attribute(), c.attribute);
    s.sim.expect_no_violations();
    EXPECT_FALSE(s.sim.machine().flash_mode());
  }
}

TEST(VersionMode, BramVersionWithoutATextOnlyShowsIt) {
  QvxSim s({}, kFrontEnd);
  RunOptions o;
  o.v = o.vb = true;
  EXPECT_EQ(qvx::version_mode(s.env, o), 0);
  EXPECT_NE(s.out().find(printed("qvx.version.sio", "04A")), std::string::npos);
  EXPECT_FALSE(s.console.has_attribute_change());
  // The BRAM read leaves configuration mode: 0x02 into register 0x02.
  const auto w = s.ports.writes_to(0x2E);
  ASSERT_GE(w.size(), 1u);
  EXPECT_EQ(w.back(), 0x02);
  EXPECT_EQ(s.ports.writes_to(0x2F).back(), 0x02);
  // After the probe: logical device 0x10, its base high byte then low byte
  // (0x0072 in the simulator), the two BRAM bytes, then the leave.
  const std::vector<PortAccess> expected = {
      {true, 0x2E, 0x07}, {true, 0x2F, 0x10},  {true, 0x2E, 0x60}, {false, 0x2F, 0x00},
      {true, 0x2E, 0x61}, {false, 0x2F, 0x72}, {true, 0x72, 0x10}, {false, 0x73, 0x04},
      {true, 0x72, 0x11}, {false, 0x73, 0x41}, {true, 0x2E, 0x02}, {true, 0x2F, 0x02},
  };
  ASSERT_GE(s.ports.accesses.size(), expected.size());
  const auto tail = s.ports.accesses.end() - static_cast<std::ptrdiff_t>(expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tail[i].write, expected[i].write);
    EXPECT_EQ(tail[i].port, expected[i].port);
    EXPECT_EQ(tail[i].value, expected[i].value);
  }
}

std::vector<uint8_t> image_with_version(size_t size, uint8_t high, uint8_t letter) {
  std::vector<uint8_t> image(size, 0xFF);
  if (size > 0xFFF9) {
    image[0xFFF8] = high;
    image[0xFFF9] = letter;
  }
  return image;
}

struct FileCase {
  uint8_t bram_high;
  uint8_t file_high;
  uint8_t file_letter;
  int exit_value;
  uint8_t attribute;
  std::string file_text;
  size_t file_size = 0x10000;
};

TEST(VersionMode, BramVersionAgainstAnImageFile) {
  const FileCase cases[] = {
      {0x04, 0x04, 0x41, 1, ec::ATTR_LIGHT_RED, "04A"},    // equal: nothing to flash
      {0x04, 0x05, 0x41, 0, ec::ATTR_LIGHT_GREEN, "05A"},  // differ
      {0x04, 0x04, 0x42, 0, ec::ATTR_LIGHT_GREEN, "04B"},
      {16, 0x10, 0x41, 0, ec::ATTR_LIGHT_GREEN, "10A"},  // 16 decimal vs 0x10 hexadecimal
      {0x0A, 0x10, 0x41, 1, ec::ATTR_LIGHT_RED, "10A"},  // 10 decimal equals 0x10 in text
      // A longer file: only its first 0xFFFA bytes, up to the version, are read.
      {0x04, 0x05, 0x41, 0, ec::ATTR_LIGHT_GREEN, "05A", 0x200000},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file_text);
    sim::Options options;
    options.config.fw_h = c.bram_high;
    QvxSim s(options, kFrontEnd);
    s.files.files["ec.bin"] = image_with_version(c.file_size, c.file_high, c.file_letter);
    RunOptions o;
    o.v = o.vb = o.vbf = true;
    o.image_path = "ec.bin";
    EXPECT_EQ(qvx::version_mode(s.env, o), c.exit_value);
    for (size_t size : s.memory.sizes) {
      EXPECT_LE(size, 0xFFFAu);
    }
    EXPECT_NE(s.out().find(printed("qvx.version.fopen_file", "ec.bin")), std::string::npos);
    EXPECT_NE(s.out().find(printed("qvx.version.bin", c.file_text.c_str())), std::string::npos)
        << s.out();
    EXPECT_EQ(s.console.attribute(), c.attribute);
    // No verdict line: the colour and the exit value are the answer.
    EXPECT_EQ(s.out().find(raw("qvx.version.newer")), std::string::npos);
    EXPECT_EQ(s.out().find(raw("qvx.version.not_newer")), std::string::npos);
    EXPECT_EQ(s.memory.live, 0);
  }
}

TEST(VersionMode, ImageFileFailures) {
  struct Case {
    std::string name;
    std::vector<uint8_t> image;
    bool fail_open, fail_memory, fail_read;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing", {}, true, false, false, raw("qvx.image.open_fail")},
      {"short", image_with_version(0xFFF9, 0, 0), false, false, false,
       printed("qvx.version.too_short", "ec.bin", size_t{0xFFF9})},
      {"empty", {}, false, false, false, printed("qvx.version.too_short", "ec.bin", size_t{0})},
      {"no memory", image_with_version(0x10000, 4, 0x41), false, true, false,
       printed("qvx.whole_file.no_memory", "ec.bin")},
      {"short read", image_with_version(0x10000, 4, 0x41), false, false, true,
       printed("qvx.whole_file.short_read", "ec.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvxSim s({}, kFrontEnd);
    if (!c.fail_open) s.files.files["ec.bin"] = c.image;
    s.memory.fail = c.fail_memory;
    s.files.fail_read = c.fail_read;
    RunOptions o;
    o.v = o.vb = o.vbf = true;
    o.image_path = "ec.bin";
    EXPECT_EQ(qvx::version_mode(s.env, o), 1);
    EXPECT_NE(s.out().find(c.message), std::string::npos) << s.out();
    EXPECT_EQ(s.out().find(head("qvx.version.bin")), std::string::npos);
    EXPECT_FALSE(s.console.has_attribute_change());
    EXPECT_EQ(s.memory.live, 0);
  }
}

TEST(VersionMode, NoChipEndsTheRun) {
  sim::Options options;
  options.sio = "none";
  QvxSim s(options, kFrontEnd);
  EXPECT_EQ(qvx::version_mode(s.env, vb("04B")), 1);
  EXPECT_NE(s.out().find(raw("qvx.version.not_qve")), std::string::npos);
  EXPECT_EQ(s.out().find(head("qvx.version.fw_h_l")), std::string::npos);
}

TEST(VersionMode, EcSpaceName) {
  QvxSim s({}, kFrontEnd);
  RunOptions o;
  o.v = o.vc = true;
  EXPECT_EQ(qvx::version_mode(s.env, o), 0);
  EXPECT_NE(
      s.out().find(printed("qvx.version.sio_space", "EC01.04A") + raw("qvx.version.name_end")),
      std::string::npos)
      << s.out();
  s.sim.expect_no_violations();

  sim::Options early;
  early.config.ec_version[2] = 0;  // 0xDA
  QvxSim z(early, kFrontEnd);
  EXPECT_EQ(qvx::version_mode(z.env, o), 0);
  EXPECT_NE(z.out().find(printed("qvx.version.sio_space", "EC") + raw("qvx.version.name_end")),
            std::string::npos)
      << z.out();
}

struct BytesCase {
  int64_t offset;
  int64_t length;
  int exit_value;
  std::string expected;
};

std::string offset_length(unsigned offset, unsigned length) {
  return printed("qvx.version.offset_length", offset, length);
}

TEST(VersionMode, EcSpaceBytes) {
  // EC space: byte 0 = 1, byte 1 = 23; 0xD8.. hold the name "EC01.04A".
  const BytesCase cases[] = {
      {0, 0, 0, raw("qvx.version.sio_head") + ec_bytes({1, 23})},
      {5, 0, 0, raw("qvx.version.sio_head") + ec_bytes({1, 23})},  // length 0 means the default
      {0, 3, 0, offset_length(0, 3) + raw("qvx.version.sio_head") + ec_bytes({1, 23, 0})},
      {0xD8, 2, 0, offset_length(0xD8, 2) + raw("qvx.version.sio_head") + ec_bytes({69, 67})},
      // wraps at 256
      {0xFF, 2, 0, offset_length(0xFF, 2) + raw("qvx.version.sio_head") + ec_bytes({0, 1})},
      {0, 256, 1, printed("qvx.version.length_range", 256LL)},
      {0, -1, 1, printed("qvx.version.length_range", -1LL)},
      // Past the 256-byte space the offset is refused, never wrapped.
      {0x100000000, 1, 1, printed("qvx.version.offset_range", 0x100000000ULL)},
      {0x100, 1, 1, printed("qvx.version.offset_range", 0x100ULL)},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.length));
    sim::Options options;
    options.config.ec_space_1 = 23;
    QvxSim s(options, kFrontEnd);
    RunOptions o;
    o.v = true;
    o.version_offset = c.offset;
    o.version_length = c.length;
    EXPECT_EQ(qvx::version_mode(s.env, o), c.exit_value);
    EXPECT_NE(s.out().find(c.expected), std::string::npos) << s.out();
    s.sim.expect_no_violations();
  }
}

TEST(VersionMode, EcThatNeverAnswersIsReported) {
  QvxSim s({}, kFrontEnd);
  s.sim.machine().faults().ec_silent = true;
  RunOptions o;
  o.v = o.vc = true;
  EXPECT_EQ(qvx::version_mode(s.env, o), 1);
  EXPECT_EQ(s.out().find(head("qvx.version.sio_space")), std::string::npos);
}

TEST(VersionText, CompareIsByteWiseAndUnsigned) {
  EXPECT_LT(qvx::compare_version("04A", "4A"), 0);
  EXPECT_EQ(qvx::compare_version("04A", "04A"), 0);
  EXPECT_GT(qvx::compare_version("04A", "04"), 0);
  EXPECT_LT(qvx::compare_version("04A", "04\x80"), 0);
  qvx::VersionText t;
  qvx::format_version(t, "%02d%c", 255, 'Z');
  EXPECT_STREQ(t.text, "255Z");
  qvx::format_version(t, "%02x%c", 4, 0);
  EXPECT_STREQ(t.text, "04");
}

}  // namespace
}  // namespace tests
