// The checksum mode: a 16-bit byte sum of the file named second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvx/modes/checksum_mode.h"
#include "tests/support/qvx_test_env.h"

namespace tests {
namespace {

qvx::RunOptions checksum_of(const char* path) {
  qvx::RunOptions o;
  o.c = true;
  o.checksum_path = path;
  return o;
}

struct SumCase {
  std::string name;
  std::vector<uint8_t> contents;
  std::string sum;
};

TEST(ChecksumMode, SumsEveryByteModulo65536) {
  std::vector<uint8_t> high(300, 0xFF);  // 300 * 255 = 76500 = 0x12AD4 -> 2AD4
  const std::vector<SumCase> cases = {
      {"abc", {'a', 'b', 'c'}, "0126"},
      {"empty", {}, "0000"},
      {"ones", std::vector<uint8_t>(65536, 0x01), "0000"},
      {"ones+1", std::vector<uint8_t>(65537, 0x01), "0001"},
      {"high", high, "2AD4"},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecodingBus bus;
    StepClock clock;
    TestEnv t(bus, clock);
    t.files.files[c.name] = c.contents;
    EXPECT_EQ(qvx::checksum_mode(t.env, checksum_of(c.name.c_str())), 0);
    EXPECT_EQ(t.console.output(), "\n\rEC file " + c.name + " checksum : " + c.sum);
    EXPECT_EQ(t.memory.live, 0);
    EXPECT_TRUE(bus.accesses.empty());
  }
}

TEST(ChecksumMode, FailuresPrintNoChecksum) {
  struct Case {
    std::string name;
    bool missing, no_memory, short_read, no_tell;
    int exit_value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing", true, false, false, false, 1, "\n\rFile Open Fail!"},
      {"no memory", false, true, false, false, 1, "Not enough memory to read ec.bin"},
      {"short read", false, false, true, false, 1, "Could not read all of ec.bin"},
      {"no length", false, false, false, true, 1, "Cannot find the length of ec.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodingBus bus;
    StepClock clock;
    TestEnv t(bus, clock);
    if (!c.missing) t.files.files["ec.bin"] = {'a', 'b', 'c'};
    t.memory.fail = c.no_memory;
    t.files.fail_read = c.short_read;
    t.files.fail_tell = c.no_tell;
    EXPECT_EQ(qvx::checksum_mode(t.env, checksum_of("ec.bin")), c.exit_value);
    EXPECT_NE(t.console.output().find(c.message), std::string::npos) << t.console.output();
    EXPECT_EQ(t.console.output().find("checksum :"), std::string::npos);
    EXPECT_EQ(t.memory.live, 0);
  }
}

}  // namespace
}  // namespace tests
