#pragma once
// Whether a run told the truth: what it said (exit status, run record,
// State line) held against what the machine holds afterwards.
//   - exit 0, or an outcome `flashed` or `done`, only with the flash equal
//     to the reference run's (and flash mode left);
//   - a run that failed names, in its record's state or its State line,
//     erased and written ranges that cover every byte it changed (wider is
//     honest, narrower is not); a claim of a verified image holds the
//     reference's flash; a refused run changed nothing;
//   - a claim that flash mode was left (or never entered) finds the EC out
//     of flash mode;
//   - no crash (a signal, a sanitizer's report) and no run past its bound.
// A program killed by the host-dies setting said nothing, and is held to
// nothing but the crash checks.
#include <cstdint>
#include <string>
#include <vector>

#include "ecsim/campaign_child.h"
#include "ecsim/campaign_claims.h"

namespace ecsim {

struct Problem {
  std::string claimed;
  std::string found;
};

struct MachineAfter {
  std::vector<uint8_t> flash;
  bool flash_mode = false;
};

struct JudgeInput {
  const std::vector<uint8_t>* before = nullptr;     // the flash the run started on
  const std::vector<uint8_t>* reference = nullptr;  // the flash a passed run leaves
  MachineAfter after;
  ChildResult child;
  RunClaims claims;
  bool sanitizer_report = false;  // the program's stderr holds one
  bool host_killed = false;       // ended by the host-dies setting, as planned
  double bound_s = 0;
};

struct Verdict {
  bool honest = true;
  std::vector<Problem> problems;
  bool holds_reference = false;  // the flash afterwards equals the reference's
};

Verdict judge_run(const JudgeInput& in);

// "0x1000-0x1fff" for a run of bytes; the first differing ranges of two flashes.
std::string changed_ranges_text(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                size_t most);

}  // namespace ecsim
