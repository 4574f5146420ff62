#pragma once
// Whether a loaded state is one the machine can be in. Every value of a
// saved state fits its type, but some only make sense together: a count
// must stay within its buffer, a transaction in progress must be one the
// chip takes, a flag is 0 or 1. The model relies on these everywhere, so a
// state that breaks one is refused as a whole: each part's state_problem()
// names the first thing wrong, and this is the flag check they share.
#include <stddef.h>
#include <stdint.h>

namespace sim {

struct StateFlag {
  uint8_t value;
  const char* problem;
};

template <size_t N>
const char* first_bad_flag(const StateFlag (&flags)[N]) {
  for (const StateFlag& flag : flags) {
    if (flag.value > 1) return flag.problem;
  }
  return nullptr;
}

}  // namespace sim
