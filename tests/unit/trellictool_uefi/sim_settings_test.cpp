// The settings file of the simulator-linked UEFI test image: what it
// accepts, and that anything else is refused with the line named.
#include <gtest/gtest.h>

#include <string>

#include "platform/uefi/trellictool_uefi/sim_settings.h"

namespace tests {
namespace {

// Feeds settings text from memory to parse_sim_settings and checks the SimSettings it fills in.
// Each test starts from a default-constructed object and goes through this helper, which returns
// the parser's verdict and, when asked, its message as a string. Accepted text is judged by the
// resulting fields, refused text by the verdict and the line number in the message.
bool parse(const std::string& text, platform::uefi::SimSettings& settings,
           std::string* error = nullptr) {
  // Zero-filled, so the copy into error is a valid empty string even when the parser writes no
  // message.
  char buffer[160] = {};
  const bool ok = platform::uefi::parse_sim_settings(text.data(), text.size(), settings, buffer,
                                                     sizeof(buffer));
  if (error) *error = buffer;
  return ok;
}

TEST(SimSettings, AnEmptyFileKeepsTheDefaults) {
  platform::uefi::SimSettings s;
  ASSERT_TRUE(parse("", s));
  ASSERT_TRUE(parse("\n  # only a comment\r\n\r\n", s));
  EXPECT_EQ(s.chip, nullptr);
  EXPECT_EQ(s.fill, 0xFF);
  EXPECT_STREQ(s.flash_out, "simflash.bin");
  EXPECT_STREQ(s.initial, "");
  EXPECT_FALSE(s.faults.ec_silent);
  EXPECT_EQ(s.faults.stuck_count, 0);
}

TEST(SimSettings, ReadsEveryKey) {
  const std::string preset = sim::default_chip_preset()->name;
  platform::uefi::SimSettings s;
  // The text mixes accepted spellings: CR LF and LF ends, spaces round the equals sign, a trailing
  // comment, addresses with and without 0x. Repeated fault and stuck lines add up instead of
  // replacing each other.
  ASSERT_TRUE(parse("preset=" + preset +
                        "\r\nfill = 5a  # old firmware\nflash-out=out.bin\ninitial=old.bin\n"
                        "fault=no-ack\nfault=stuck-busy\nstuck=0x9123:0c\nstuck=17fff:80\n",
                    s));
  EXPECT_EQ(s.chip, sim::find_chip_preset(preset.c_str()));
  EXPECT_EQ(s.fill, 0x5A);
  EXPECT_STREQ(s.flash_out, "out.bin");
  EXPECT_STREQ(s.initial, "old.bin");
  EXPECT_EQ(s.faults.ack, sim::AckFault::kMissing);
  EXPECT_TRUE(s.faults.stuck_busy);
  ASSERT_EQ(s.faults.stuck_count, 2);
  EXPECT_EQ(s.faults.stuck[0].address, 0x9123u);
  EXPECT_EQ(s.faults.stuck[0].mask, 0x0C);
  EXPECT_TRUE(s.faults.stuck[0].will_not_program);
  EXPECT_EQ(s.faults.stuck[1].address, 0x17FFFu);
  EXPECT_EQ(s.faults.stuck[1].mask, 0x80);
}

TEST(SimSettings, RefusesWhatItDoesNotUnderstandNamingTheLine) {
  // Numbers are hexadecimal, so fill=100 is 0x100 and does not fit a byte. stuck=1000 lacks a
  // mask, and stuck=1000:00 has one that selects no bit.
  const char* bad[] = {
      "preset=no-such-chip",
      "fill=100",
      "fill=",
      "fill=zz",
      "fault=sometimes",
      "stuck=1000",
      "stuck=1000:00",
      "stuck=1000000:01",
      "colour=blue",
      "just words",
      "flash-out=",
      "initial=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    platform::uefi::SimSettings s;
    std::string error;
    // The comment line in front makes the bad line number 2, which shows that comment lines are
    // counted too.
    EXPECT_FALSE(parse(std::string("# first\n") + line + "\n", s, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(SimSettings, RefusesMoreStuckBitsThanTheMachineHolds) {
  std::string text;
  // The <= gives kMaxStuckBits + 1 entries, one more than fit.
  for (int i = 0; i <= sim::kMaxStuckBits; ++i) text += "stuck=" + std::to_string(i) + ":01\n";
  platform::uefi::SimSettings s;
  EXPECT_FALSE(parse(text, s));
}

}  // namespace
}  // namespace tests
