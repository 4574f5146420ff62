// The checksum mode: a 16-bit byte sum of the file named second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvx/env/whole_file.h"
#include "qvx/modes/checksum_mode.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_test_env.h"

namespace tests {
namespace {

using texts::printed;
using texts::raw;

qvx::RunOptions checksum_of(const char* path) {
  qvx::RunOptions o;
  o.c = true;
  o.checksum_path = path;
  return o;
}

struct SumCase {
  std::string name;
  std::vector<uint8_t> contents;
  unsigned sum;
};

TEST(ChecksumMode, SumsEveryByteModulo65536) {
  std::vector<uint8_t> high(300, 0xFF);  // 300 * 255 = 76500 = 0x12AD4 -> 2AD4
  const std::vector<SumCase> cases = {
      {"abc", {'a', 'b', 'c'}, 0x0126},
      {"empty", {}, 0x0000},
      {"ones", std::vector<uint8_t>(65536, 0x01), 0x0000},
      {"ones+1", std::vector<uint8_t>(65537, 0x01), 0x0001},
      {"high", high, 0x2AD4},
      {"the flash address space", std::vector<uint8_t>(qvx::QVX_ADDRESS_SPACE, 0x01), 0x0000},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecodingBus bus;
    StepClock clock;
    TestEnv t(bus, clock);
    t.files.files[c.name] = c.contents;
    EXPECT_EQ(qvx::checksum_mode(t.env, checksum_of(c.name.c_str())), 0);
    EXPECT_EQ(t.console.output(), printed("qvx.version.checksum", c.name.c_str(), c.sum));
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
    size_t size = 3;
  };
  const std::vector<Case> cases = {
      {"missing", true, false, false, false, 1, raw("qvx.image.open_fail")},
      {"no memory", false, true, false, false, 1, printed("qvx.whole_file.no_memory", "ec.bin")},
      {"short read", false, false, true, false, 1, printed("qvx.whole_file.short_read", "ec.bin")},
      {"no length", false, false, false, true, 1, printed("qvx.whole_file.no_length", "ec.bin")},
      // No EC file is longer than the flash address space: nothing is read.
      {"too long", false, false, false, false, 1, printed("qvx.whole_file.too_long", "ec.bin"),
       qvx::QVX_ADDRESS_SPACE + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodingBus bus;
    StepClock clock;
    TestEnv t(bus, clock);
    if (!c.missing) t.files.files["ec.bin"] = std::vector<uint8_t>(c.size, 'a');
    t.memory.fail = c.no_memory;
    t.files.fail_read = c.short_read;
    t.files.fail_tell = c.no_tell;
    EXPECT_EQ(qvx::checksum_mode(t.env, checksum_of("ec.bin")), c.exit_value);
    // The failure line and nothing else: no checksum line before or after it.
    EXPECT_EQ(t.console.output(), c.message);
    EXPECT_EQ(t.memory.live, 0);
    if (c.size > qvx::QVX_ADDRESS_SPACE) {
      EXPECT_TRUE(t.memory.sizes.empty());
    }
  }
}

}  // namespace
}  // namespace tests
