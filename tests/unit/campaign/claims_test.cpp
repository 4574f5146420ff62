// What a campaign reads of a run's word: the State line of each program,
// as its texts spell it, and the run record's state.
#include <gtest/gtest.h>

#include <string>

#include "ecsim/campaign_claims.h"
#include "tests/support/expected_texts.h"

namespace tests {
namespace {

using ecsim::parse_state_line;
using ecsim::read_claims;
using ecsim::StateClaim;
namespace texts = tests::texts;

std::string key(const std::string& program, const char* slot) {
  return program + ".state." + slot;
}

// Each program's State line, built from its own texts, read back.
TEST(CampaignClaims, EachProgramsStateLineIsRead) {
  for (const std::string program : {"trellictool", "trellictool_uefi", "qvx"}) {
    SCOPED_TRACE(program);
    const std::string ranges =
        texts::printed(key(program, "erased_written").c_str(), 0x0u, 0x2FFFu, 0x0u, 0x1FFu);
    const std::string line = texts::printed(
        key(program, "line").c_str(), texts::raw(key(program, "maybe_entered")).c_str(),
        ranges.c_str(), texts::raw(key(program, "run_again")).c_str());
    // In the middle of the output, after a progress line and with colour.
    const auto claims = read_claims("", "EC Erase ..10%\r\033[1;31m" + line + "\033[0m\r\n");
    const StateClaim& c = claims.state_line;
    ASSERT_TRUE(c.present);
    EXPECT_EQ(c.flash_mode, "maybe_entered");
    ASSERT_EQ(c.erased.size(), 1u);
    EXPECT_EQ(c.erased[0].first, 0x0u);
    EXPECT_EQ(c.erased[0].last, 0x2FFFu);
    ASSERT_EQ(c.written.size(), 1u);
    EXPECT_EQ(c.written[0].last, 0x1FFu);
    EXPECT_FALSE(c.unchanged);

    const std::string plain = texts::printed(
        key(program, "line").c_str(), texts::raw(key(program, "not_entered")).c_str(),
        texts::raw(key(program, "unchanged")).c_str(), texts::raw(key(program, "safe")).c_str());
    const StateClaim p = parse_state_line(plain);
    EXPECT_EQ(p.flash_mode, "not_entered");
    EXPECT_TRUE(p.unchanged);
    EXPECT_TRUE(p.erased.empty() && p.written.empty());

    const std::string left =
        texts::printed(key(program, "line").c_str(), texts::raw(key(program, "left")).c_str(),
                       texts::raw(key(program, "verified")).c_str(),
                       texts::raw(key(program, "image_placed")).c_str());
    const StateClaim v = parse_state_line(left);
    EXPECT_EQ(v.flash_mode, "left");
    EXPECT_TRUE(v.verified);

    // The EC was not in its normal mode at 0xDC: flash mode maybe, the flash
    // changed to an extent not known, never "unchanged".
    for (const char* next : {"earlier_left", "earlier_held"}) {
      const std::string earlier = texts::printed(key(program, "line").c_str(),
                                                 texts::raw(key(program, "earlier_mode")).c_str(),
                                                 texts::raw(key(program, "earlier_flash")).c_str(),
                                                 texts::raw(key(program, next)).c_str());
      const StateClaim e = parse_state_line(earlier);
      EXPECT_EQ(e.flash_mode, "maybe_entered") << earlier;
      EXPECT_TRUE(e.unknown_extent) << earlier;
      EXPECT_FALSE(e.unchanged) << earlier;
    }
    EXPECT_FALSE(p.unknown_extent);
  }
  EXPECT_FALSE(parse_state_line("EC Verify Fail !!!!!!!!").present);
}

// The last record line is the run's; its state as a claim, null as none.
TEST(CampaignClaims, TheRecordsLastLineAndItsState) {
  const std::string older = R"({"outcome":"flashed","state":null,"exit_status":0})";
  const std::string run =
      R"({"outcome":"stopped","reason":"EC did not clear IBF","exit_status":18,)"
      R"("state":{"flash_mode":"left","erased":[0,4095],"written":null,"verified":false}})";
  auto claims = read_claims(older + "\n" + run + "\n", "");
  ASSERT_TRUE(claims.record);
  EXPECT_EQ(claims.outcome, "stopped");
  EXPECT_EQ(claims.reason, "EC did not clear IBF");
  EXPECT_EQ(claims.record_exit_status, 18);
  ASSERT_TRUE(claims.record_state.present);
  EXPECT_EQ(claims.record_state.flash_mode, "left");
  ASSERT_EQ(claims.record_state.erased.size(), 1u);
  EXPECT_EQ(claims.record_state.erased[0].last, 4095u);
  EXPECT_TRUE(claims.record_state.written.empty());
  EXPECT_FALSE(claims.state_line.present);

  EXPECT_FALSE(claims.record_state.unknown_extent);

  // earlier_run: changes of unknown extent; a record without the field is
  // read as before.
  claims =
      read_claims(R"({"outcome":"stopped","state":{"flash_mode":"maybe_entered","erased":null,)"
                  R"("written":null,"verified":false,"earlier_run":true}})",
                  "");
  EXPECT_TRUE(claims.record_state.unknown_extent);
  EXPECT_FALSE(claims.record_state.unchanged);
  claims = read_claims(
      R"({"outcome":"stopped","state":{"flash_mode":"left","erased":null,"written":null}})", "");
  EXPECT_FALSE(claims.record_state.unknown_extent);
  EXPECT_TRUE(claims.record_state.unchanged);

  claims = read_claims(R"({"outcome":"verify_failed","state":null})", "");
  EXPECT_TRUE(claims.record);
  EXPECT_FALSE(claims.record_state.present);
  EXPECT_FALSE(read_claims("", "").record);
  EXPECT_FALSE(read_claims("{cut", "").record);  // a torn line is no record
}

}  // namespace
}  // namespace tests
