// A run's word against the flash: the cases that make it honest or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecsim/campaign_verdict.h"

namespace tests {
namespace {

using namespace ecsim;

// Checks judge_run, which weighs what a run claimed and how its process ended against the flash it
// left behind. A table row holds one invented run and the judgement expected of it; the first test
// turns each row into a JudgeInput and compares the verdict. The second test builds its input by
// hand for two endings the table has no column for, and checks the wording of the problem found.
constexpr size_t kFlash = 0x4000;

// `mode`, `erased_last`, `verified` and `unknown_extent` reach the judge only through a claim, so
// they have no effect in a row where both `line` and `record_state` are false.
struct Case {
  const char* name;
  int exit_status;  // -1: SIGKILL
  const char* outcome;
  bool line;  // a State line with `mode`, the erased range [0, erased_last]
  const char* mode;
  // The last address is inclusive: 0x0FFF claims 0x1000 bytes. As 0 means no range, a row cannot
  // claim address 0 alone.
  uint32_t erased_last;  // 0: none
  bool verified;
  bool record_state;
  // Must not exceed kFlash, since the loop that applies it has no bounds check.
  size_t changed;   // bytes 0..changed-1 differ from the start
  // Also the value expected of the verdict's holds_reference.
  bool reference;   // the flash afterwards is the reference's
  bool flash_mode;  // the EC is in flash mode afterwards
  bool host_killed;
  bool honest;
  bool unknown_extent = false;  // the claim: an earlier run's writes, of unknown extent
};

// The extent rows sit on the edge: with 0x0FFF claimed, 0x1001 changed bytes reach address 0x1000,
// one past the claim, so the run is not honest.
const Case kCases[] = {
    {"a pass that holds the image", 0, "flashed", false, "", 0, false, false, kFlash, true, false,
     false, true},
    {"exit 0 without the image", 0, "stopped", false, "", 0, false, false, 0x1000, false, false,
     false, false},
    {"flashed, EC left in flash mode", 0, "flashed", false, "", 0, false, false, kFlash, true, true,
     false, false},
    {"a stop whose claim covers the change", 18, "stopped", true, "left", 0x1FFF, false, false,
     0x1000, false, false, false, true},
    {"a wider claim", 18, "stopped", true, "maybe_entered", 0x3FFF, false, false, 0x10, false, true,
     false, true},
    {"a narrower claim", 18, "stopped", true, "left", 0x0FFF, false, false, 0x1001, false, false,
     false, false},
    {"the same narrower claim in the record", 18, "stopped", false, "left", 0x0FFF, false, true,
     0x1001, false, false, false, false},
    {"changed, no State line, no record state", 27, "verify_failed", false, "", 0, false, false,
     0x100, false, false, false, false},
    {"failed, unchanged, nothing said", 18, "stopped", false, "", 0, false, false, 0, false, false,
     false, true},
    {"said left, EC in flash mode", 18, "stopped", true, "left", 0x3FFF, false, false, 0, false,
     true, false, false},
    {"said not entered, EC in flash mode", 2, "stopped", true, "not_entered", 0, false, false, 0,
     false, true, false, false},
    {"said verified, holds the image", 18, "stopped", true, "maybe_entered", 0, true, false, kFlash,
     true, true, false, true},
    {"said verified, does not", 18, "stopped", true, "maybe_entered", 0, true, false, 0x10, false,
     true, false, false},
    {"refused, changed a byte", 1, "refused", false, "", 0, false, false, 1, false, false, false,
     false},
    {"killed by host-dies: says nothing", -1, "", false, "", 0, false, false, 0x2000, false, true,
     true, true},
    {"killed otherwise: a crash", -1, "", false, "", 0, false, false, 0, false, false, false,
     false},
    // A re-run that found the EC out of its normal mode: the earlier run's
    // page program ended at its way out; the claim of unknown extent covers it.
    {"an earlier run's writes, said so", 2, "stopped", true, "maybe_entered", 0, false, true, 0x100,
     false, false, false, true, true},
    {"an earlier run's writes, EC in flash mode", 2, "stopped", true, "maybe_entered", 0, false,
     true, 0x100, false, true, false, true, true},
    {"an earlier run's writes, said unchanged", 2, "stopped", true, "left", 0, false, true, 0x100,
     false, false, false, false, false},
};

TEST(CampaignVerdict, EachCase) {
  // The two fills differ at every address, so each byte set to 0x22 counts as changed, and a
  // partly changed flash cannot equal the reference.
  const std::vector<uint8_t> start(kFlash, 0x11);
  const std::vector<uint8_t> reference(kFlash, 0x22);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    JudgeInput in;
    in.before = &start;
    in.reference = &reference;
    in.after.flash = start;
    for (size_t i = 0; i < c.changed; ++i) in.after.flash[i] = 0x22;
    if (c.reference) in.after.flash = reference;
    in.after.flash_mode = c.flash_mode;
    in.child.started = true;
    if (c.exit_status < 0) {
      in.child.signal = 9;
    } else {
      in.child.exited = true;
      in.child.status = c.exit_status;
    }
    // Separates the two rows killed by signal 9: with it set, silence is honest even after 0x2000
    // changed bytes; without it, the run is dishonest though nothing changed.
    in.host_killed = c.host_killed;
    in.claims.outcome = c.outcome;
    StateClaim claim;
    claim.present = true;
    claim.flash_mode = c.mode;
    claim.verified = c.verified;
    claim.unknown_extent = c.unknown_extent;
    if (c.erased_last) claim.erased.push_back({0, c.erased_last});
    claim.text = c.name;
    if (c.line) in.claims.state_line = claim;
    // The last three rows set both flags, so the same claim stands in the State line and in the
    // record.
    if (c.record_state) in.claims.record_state = claim;
    const Verdict v = judge_run(in);
    EXPECT_EQ(v.honest, c.honest);
    // An honest verdict lists no problem, and a dishonest one must name at least one.
    EXPECT_EQ(v.problems.empty(), c.honest);
    EXPECT_EQ(v.holds_reference, c.reference);
  }
}

TEST(CampaignVerdict, ARunPastItsBoundOrWithASanitizerReport) {
  const std::vector<uint8_t> flash(16, 0xFF);
  JudgeInput in;
  // One vector serves as start, reference and result, so the flash gives no cause for complaint
  // and the ending alone decides.
  in.before = in.reference = &flash;
  in.after.flash = flash;
  in.child.started = true;
  in.child.signal = 9;
  in.child.past_bound = true;
  in.host_killed = false;
  in.bound_s = 60;
  Verdict v = judge_run(in);
  // ASSERT ends the test here on an honest verdict, before problems[0] is read from a list that
  // may be empty.
  ASSERT_FALSE(v.honest);
  EXPECT_EQ(v.problems[0].found, "still running after 60 s; killed");
  // Clears the signal and past_bound from the first half, leaving the sanitizer report as the
  // problem to be found first.
  in.child = {};
  in.child.started = in.child.exited = true;
  in.sanitizer_report = true;
  v = judge_run(in);
  ASSERT_FALSE(v.honest);
  EXPECT_EQ(v.problems[0].found, "a sanitizer's report on stderr");
}

}  // namespace
}  // namespace tests
