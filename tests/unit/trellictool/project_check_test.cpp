// The project identifier: the auxiliary-pair reads and the SSID setting.
#include "trellictool/project_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Auxiliary index/data pair with two registers; records every access.
class AuxPair final : public ec::Ports {
 public:
  // Keeps the last index written to 0x300 and answers reads of 0x301 from it; other ports and
  // registers read as 0xFF.
  AuxPair(uint8_t high, uint8_t low) : high_(high), low_(low) {}
  uint8_t read(uint16_t port) override {
    log.push_back("R " + std::to_string(port));
    if (port != 0x301) return 0xFF;
    if (index_ == 0x0C) return high_;
    if (index_ == 0x0B) return low_;
    return 0xFF;
  }
  void write(uint16_t port, uint8_t value) override {
    log.push_back("W " + std::to_string(port) + " " + std::to_string(value));
    if (port == 0x300) index_ = value;
  }
  std::vector<std::string> log;

 private:
  uint8_t high_, low_, index_ = 0;
};

TEST(ReadBoardSsid, HighFromRegister0CLowFrom0B) {
  AuxPair pair(0x12, 0x34);
  EXPECT_EQ(trellictool::read_board_ssid(pair, ec::PortContext{}), 0x1234);
  // Comparing the whole log fixes the order and rules out extra accesses. Ports are logged in
  // decimal: 768 is 0x300 and 769 is 0x301.
  EXPECT_EQ(pair.log, (std::vector<std::string>{"W 768 12", "R 769", "W 768 11", "R 769"}));
}

struct SsidCase {
  const char* setting;
  uint8_t high, low;
  trellictool::ProjectCheck expected;
};

TEST(ProjectCheck, SettingsAgainstBoards) {
  using trellictool::ProjectCheck;
  const SsidCase cases[] = {
      {"1234", 0x12, 0x34, ProjectCheck::match},
      {"0x1234", 0x12, 0x34, ProjectCheck::match},
      {"0X1234", 0x12, 0x34, ProjectCheck::match},
      {"  \t1234", 0x12, 0x34, ProjectCheck::match},
      {"abCD", 0xAB, 0xCD, ProjectCheck::match},
      {"11234", 0x12, 0x34, ProjectCheck::match},  // only the low 16 bits count
      {"-1", 0xFF, 0xFF, ProjectCheck::match},
      {"12G4", 0x00, 0x12, ProjectCheck::match},  // converted up to the G
      {"1234\nmore", 0x12, 0x34, ProjectCheck::match},
      {"7FFFFFFF", 0xFF, 0xFF, ProjectCheck::match},
      {"1235", 0x12, 0x34, ProjectCheck::mismatch},
      {"0", 0x12, 0x34, ProjectCheck::mismatch},
      // The same low byte, another machine: the high byte must count too.
      {"5634", 0x12, 0x34, ProjectCheck::mismatch},
      {"34", 0x12, 0x34, ProjectCheck::mismatch},
      {"1234", 0x13, 0x34, ProjectCheck::mismatch},
      {"1234", 0x92, 0x34, ProjectCheck::mismatch},
      {"", 0x12, 0x34, ProjectCheck::bad_setting},
      {"G", 0x00, 0x00, ProjectCheck::bad_setting},
      {"zz1234", 0x12, 0x34, ProjectCheck::bad_setting},
      {"80000000", 0x00, 0x00, ProjectCheck::bad_setting},   // above the signed 32-bit range
      {"-80000001", 0xFF, 0xFF, ProjectCheck::bad_setting},  // below it
      {"FFFFFFFFFFFFFFFFFFFF", 0xFF, 0xFF, ProjectCheck::bad_setting},
  };
  for (const SsidCase& c : cases) {
    AuxPair pair(c.high, c.low);
    EXPECT_EQ(trellictool::check_project(pair, ec::PortContext{}, c.setting), c.expected)
        << "SSID \"" << c.setting << "\"";
  }
}

// Both ends of the range are themselves accepted; the table above has the first values beyond
// them.
TEST(ParseSsidSetting, LimitsOfTheSigned32BitRange) {
  int32_t value = 0;
  ASSERT_TRUE(trellictool::parse_ssid_setting("-80000000", value));
  EXPECT_EQ(value, INT32_MIN);
  ASSERT_TRUE(trellictool::parse_ssid_setting("0x7fffffff", value));
  EXPECT_EQ(value, INT32_MAX);
}

}  // namespace
