// The expected-text helper puts arguments in only where they match the
// slot's conversions: a missing, extra or wrong-kind argument fails the test
// by the slot's name instead of formatting whatever the stack held (which a
// check that a line is absent would then pass). The lines below are spelled
// out: they are what the helper must make of today's slots.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "support/expected_texts.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using tests::texts::printed;
using tests::texts::printed_wide;

TEST(PrintedTest, PutsArgumentsInAsTheFormatterDoes) {
  // %x and %04X, %s, 64-bit %lx and %lld, %zu, a negative %d.
  EXPECT_EQ(printed("qvx.flash.block_debug", 0xA, 0x1F), "\nBlockNum=a,MaxBlockNum=1f");
  EXPECT_EQ(printed("qvx.version.checksum", "ec.bin", 0xBEE), "\n\rEC file ec.bin checksum : 0BEE");
  EXPECT_EQ(printed("qvx.version.checksum", std::string("a.bin"), 0u),
            "\n\rEC file a.bin checksum : 0000");
  EXPECT_EQ(printed("qvx.flash.verify_difference", 0x123456789LL, 0, 0xFF),
            "[123456789]=0  ROM data=ff");
  EXPECT_EQ(printed("qvx.version.length_range", -1LL),
            "\n\rThe /V length must be 1 to 255 bytes, not -1.\n\r");
  EXPECT_EQ(printed("qvx.version.too_short", "e", size_t{7}),
            "\n\re is 7 bytes long: too short to hold a version at 0xFFF8.\n\r");
  EXPECT_EQ(printed("qvx.save.too_large", "9", -5),
            "\n\rSave size 9 KB is too large: at most -5 KB can be saved.\n\r");
  // A byte as an unsigned char or an int; -1 is the 32 bits %x reads.
  EXPECT_EQ(printed("qvx.identify.id_byte", static_cast<unsigned char>(0xEF)), " ef");
  EXPECT_EQ(printed("qvx.identify.id_byte", -1), " ffffffff");
  EXPECT_EQ(printed_wide("run.phase.erasing", 0x3000u), u"erasing sector 0x3000");
}

struct Wrong {
  const char* name;
  std::function<std::string()> call;
  std::vector<std::string> told;  // what the failure must name
};

TEST(PrintedTest, RefusesByNameWhatTheSlotDoesNotTake) {
  const Wrong cases[] = {
      {"too few",
       [] { return printed("qvx.flash.block_debug", 1); },
       {"qvx.flash.block_debug", "takes 2 argument(s)", "%x (an integer), %x (an integer)",
        "given 1: the integer 1"}},
      {"none for a slot that takes some",
       [] { return printed("qvx.flash.block_debug"); },
       {"qvx.flash.block_debug", "takes 2", "given 0: none"}},
      {"too many",
       [] { return printed("qvx.identify.id_byte", 1, 2); },
       {"qvx.identify.id_byte", "takes 1 argument(s): %x (an integer)",
        "given 2: the integer 1, the integer 2"}},
      {"a text for an integer",
       [] { return printed("qvx.version.checksum", "ec.bin", "BEE"); },
       {"qvx.version.checksum", "argument 2", "(%04X) takes an integer", "the text \"BEE\""}},
      {"an integer for a text",
       [] { return printed("qvx.version.checksum", 5, 0x10); },
       {"qvx.version.checksum", "argument 1", "(%s) takes a text", "the integer 5"}},
      {"an integer for %r",
       [] { return printed("trellictool_uefi.lines.read_failed", 0x12); },
       {"trellictool_uefi.lines.read_failed", "(%r) takes a text"}},
      {"wider than the conversion",
       [] { return printed("qvx.identify.id_byte", 0x1FFFFFFFFLL); },
       {"qvx.identify.id_byte", "(%x) reads 32 bits", "the integer 8589934591"}},
      {"a slot without a line", [] { return printed("no.such.slot"); }, {"no.such.slot"}},
  };
  for (const Wrong& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const std::string out = c.call();
      ADD_FAILURE() << "formatted \"" << out << "\"";
    } catch (const std::exception& e) {
      for (const std::string& part : c.told) EXPECT_THAT(e.what(), HasSubstr(part));
    }
  }
}

TEST(PrintedTest, TheWideFormRefusesAlike) {
  EXPECT_THROW(printed_wide("run.phase.erasing"), std::invalid_argument);
  EXPECT_THROW(printed_wide("run.phase.erasing", "0x3000"), std::invalid_argument);
}

}  // namespace
