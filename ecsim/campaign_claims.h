#pragma once
// What a run said about itself: its run record (the last line of its
// EC_RESULT file) and the State line it printed last, each read on its own
// so that each can be held against the machine.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ecsim {

struct ClaimedRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

// One source's claim of where the run left the machine.
struct StateClaim {
  bool present = false;    // the source says anything of the state
  std::string flash_mode;  // "not_entered", "left", "maybe_entered" or empty
  bool unchanged = false;
  bool verified = false;
  // The flash may hold an earlier run's unfinished writes: a change of
  // unknown extent, which covers any byte.
  bool unknown_extent = false;
  std::vector<ClaimedRange> erased;
  std::vector<ClaimedRange> written;
  std::string text;  // as the source gives it, for the listing
};

struct RunClaims {
  bool record = false;  // a record line was written
  std::string outcome;  // flashed, verify_failed, stopped, refused, failed, done
  std::string reason;
  std::optional<int> record_exit_status;
  StateClaim record_state;
  StateClaim state_line;
  std::string last_line;  // the last line the program printed, for a listing
};

// `record_text`: the EC_RESULT file's contents; `output`: what the program
// printed (carriage returns and colour codes allowed).
RunClaims read_claims(const std::string& record_text, const std::string& output);

// The State line's parts ("State: the EC may still be in flash mode; erased
// 0x0-0x2FFF, nothing written. Next: ..."); not present when `line` holds none.
StateClaim parse_state_line(const std::string& line);

}  // namespace ecsim
