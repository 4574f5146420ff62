// The version mode against simulated BRAM and EC-space contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ec/console.h"
#include "qvx/identify/version_text.h"
#include "qvx/modes/version_mode.h"
#include "tests/support/qvx_test_env.h"

namespace tests {
namespace {

using qvx::RunOptions;

const std::string kNewer = " \n\r=> Input version is newer then current FW!!\n\r";
const std::string kNotNewer = " \n\r=> Input version is NOT newer then current FW!!\n\r";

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
  std::string line;
};

TEST(VersionMode, BramVersionAgainstAText) {
  // The running version is 04A (BRAM bytes 4 and 0x41).
  const CompareCase cases[] = {
      {"04A", 1, ec::ATTR_LIGHT_RED, kNotNewer},
      {"04B", 0, ec::ATTR_LIGHT_GREEN, kNewer},
      {"049", 1, ec::ATTR_LIGHT_RED, kNotNewer},
      {"4A", 0, ec::ATTR_LIGHT_GREEN, kNewer},   // text order: 04A < 4A
      {"04", 1, ec::ATTR_LIGHT_RED, kNotNewer},  // a proper prefix is the smaller
      {"04A0", 0, ec::ATTR_LIGHT_GREEN, kNewer},
      {"\xC4", 0, ec::ATTR_LIGHT_GREEN, kNewer},  // bytes compare unsigned
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.input);
    QvxSim s({}, kFrontEnd);
    EXPECT_EQ(qvx::version_mode(s.env, vb(c.input)), c.exit_value);
    const std::string out = s.out();
    EXPECT_NE(out.find("\n\rChip ID : 0x8528\n\r"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\r\n\rFW_H=4 , FW_L=41\n\rSIO FW version :04A "), std::string::npos)
        << out;
    EXPECT_EQ(s.console.output_in(c.attribute), c.line + "\n\r");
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
  EXPECT_NE(s.out().find("SIO FW version :04A "), std::string::npos);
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
};

TEST(VersionMode, BramVersionAgainstAnImageFile) {
  const FileCase cases[] = {
      {0x04, 0x04, 0x41, 1, ec::ATTR_LIGHT_RED, "04A"},    // equal: nothing to flash
      {0x04, 0x05, 0x41, 0, ec::ATTR_LIGHT_GREEN, "05A"},  // differ
      {0x04, 0x04, 0x42, 0, ec::ATTR_LIGHT_GREEN, "04B"},
      {16, 0x10, 0x41, 0, ec::ATTR_LIGHT_GREEN, "10A"},  // 16 decimal vs 0x10 hexadecimal
      {0x0A, 0x10, 0x41, 1, ec::ATTR_LIGHT_RED, "10A"},  // 10 decimal equals 0x10 in text
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file_text);
    sim::Options options;
    options.config.fw_h = c.bram_high;
    QvxSim s(options, kFrontEnd);
    s.files.files["ec.bin"] = image_with_version(0x10000, c.file_high, c.file_letter);
    RunOptions o;
    o.v = o.vb = o.vbf = true;
    o.image_path = "ec.bin";
    EXPECT_EQ(qvx::version_mode(s.env, o), c.exit_value);
    EXPECT_NE(s.out().find("\n\rfopen file ec.bin "), std::string::npos);
    EXPECT_NE(s.out().find("\n\rBIN FW version :" + c.file_text + " "), std::string::npos)
        << s.out();
    EXPECT_EQ(s.console.attribute(), c.attribute);
    // No verdict line: the colour and the exit value are the answer.
    EXPECT_EQ(s.out().find("=>"), std::string::npos);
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
      {"missing", {}, true, false, false, "\n\rFile Open Fail!"},
      {"short", image_with_version(0xFFF9, 0, 0), false, false, false, "too short"},
      {"empty", {}, false, false, false, "too short"},
      {"no memory", image_with_version(0x10000, 4, 0x41), false, true, false, "Not enough memory"},
      {"short read", image_with_version(0x10000, 4, 0x41), false, false, true,
       "Could not read all"},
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
    EXPECT_EQ(s.out().find("BIN FW version"), std::string::npos);
    EXPECT_FALSE(s.console.has_attribute_change());
    EXPECT_EQ(s.memory.live, 0);
  }
}

TEST(VersionMode, NoChipEndsTheRun) {
  sim::Options options;
  options.sio = "none";
  QvxSim s(options, kFrontEnd);
  EXPECT_EQ(qvx::version_mode(s.env, vb("04B")), 1);
  EXPECT_NE(s.out().find("\n\rNot QVE Chip\n\r"), std::string::npos);
  EXPECT_EQ(s.out().find("FW_H"), std::string::npos);
}

TEST(VersionMode, EcSpaceName) {
  QvxSim s({}, kFrontEnd);
  RunOptions o;
  o.v = o.vc = true;
  EXPECT_EQ(qvx::version_mode(s.env, o), 0);
  EXPECT_NE(s.out().find("\n\rSIO FW version : EC01.04A\n\r\n\r"), std::string::npos) << s.out();
  s.sim.expect_no_violations();

  sim::Options early;
  early.config.ec_version[2] = 0;  // 0xDA
  QvxSim z(early, kFrontEnd);
  EXPECT_EQ(qvx::version_mode(z.env, o), 0);
  EXPECT_NE(z.out().find("\n\rSIO FW version : EC\n\r\n\r"), std::string::npos) << z.out();
}

struct BytesCase {
  int64_t offset;
  int64_t length;
  int exit_value;
  std::string expected;
};

TEST(VersionMode, EcSpaceBytes) {
  // EC space: byte 0 = 1, byte 1 = 23; 0xD8.. hold the name "EC01.04A".
  const BytesCase cases[] = {
      {0, 0, 0, "\n\rSIO FW version : 01.23"},
      {5, 0, 0, "\n\rSIO FW version : 01.23"},  // length 0 means the default
      {0, 3, 0, "\n\roffset = 0 , lenth = 3\n\rSIO FW version : 01.23.00"},
      {0xD8, 2, 0, "\n\roffset = d8 , lenth = 2\n\rSIO FW version : 69.67"},
      {0xFF, 2, 0, "\n\roffset = ff , lenth = 2\n\rSIO FW version : 00.01"},  // wraps at 256
      {0, 256, 1, "must be 1 to 255"},
      {0, -1, 1, "must be 1 to 255"},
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
  EXPECT_EQ(s.out().find("SIO FW version"), std::string::npos);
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
