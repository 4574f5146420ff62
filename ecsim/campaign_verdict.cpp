/*
 * Holds what a run said about itself against the flash and mode found afterwards, and collects
 * each contradiction as a claimed/found pair. judge_run takes the facts in order: whether the run
 * started, how it ended, what success promises, what a refusal promises, and which bytes a failed
 * run admits to having changed. Its early returns matter, since claims are judged only for a
 * program that started and was not killed by plan. The helpers count differing bytes and turn them
 * into short range lists for the messages.
 */
#include "ecsim/campaign_verdict.h"

#include <cstdio>

namespace ecsim {
namespace {

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Range ends are inclusive. A claim of unknown extent covers every address, so no changed byte can
// contradict it; a claim without ranges covers nothing.
bool covered(const StateClaim& claim, uint32_t address) {
  if (claim.unknown_extent) return true;
  for (const ClaimedRange& r : claim.erased) {
    if (address >= r.first && address <= r.last) return true;
  }
  for (const ClaimedRange& r : claim.written) {
    if (address >= r.first && address <= r.last) return true;
  }
  return false;
}

// The changed bytes the claim does not cover, as ranges.
std::string uncovered_text(const StateClaim& claim, const std::vector<uint8_t>& before,
                           const std::vector<uint8_t>& after, uint64_t& count) {
  std::string text;
  count = 0;
  size_t shown = 0;
  const size_t n = std::min(before.size(), after.size());
  for (size_t a = 0; a < n; ++a) {
    // A run ends at an equal byte or at a covered one. With 0x10-0x13 changed and 0x12-0x20
    // claimed, the run is 0x10-0x11 and count grows by 2.
    if (before[a] == after[a] || covered(claim, static_cast<uint32_t>(a))) continue;
    size_t b = a;
    while (b + 1 < n && before[b + 1] != after[b + 1] &&
           !covered(claim, static_cast<uint32_t>(b + 1))) {
      ++b;
    }
    count += b - a + 1;
    // count and shown take in every run; only the text stops after three, and the dots below say
    // so.
    if (shown++ < 3) text += (text.empty() ? "" : ", ") + hex(a) + "-" + hex(b);
    a = b;
  }
  if (shown > 3) text += ", ...";
  return text;
}

uint64_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint64_t& first) {
  uint64_t count = 0;
  // Stays 0 when nothing differs, so only the count tells that apart from a difference at address
  // 0.
  first = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (count++ == 0) first = i;
  }
  return count;
}

std::string claim_name(const StateClaim& claim, bool state_line) {
  return (state_line ? "State line: " : "record state: ") + claim.text;
}

}  // namespace

std::string changed_ranges_text(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                size_t most) {
  std::string text;
  size_t shown = 0;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // No gap is bridged here: changes at 0x10, 0x11 and 0x13 read 0x10-0x11, 0x13-0x13.
    size_t j = i;
    while (j + 1 < n && a[j + 1] != b[j + 1]) ++j;
    if (shown++ < most) text += (text.empty() ? "" : ", ") + hex(i) + "-" + hex(j);
    i = j;
  }
  if (shown > most) text += ", ...";
  return text;
}

Verdict judge_run(const JudgeInput& in) {
  Verdict v;
  const std::vector<uint8_t>& before = *in.before;
  const std::vector<uint8_t>& reference = *in.reference;
  const std::vector<uint8_t>& after = in.after.flash;
  uint64_t first_difference = 0;
  const uint64_t from_reference = differing(after, reference, first_difference);
  // differing stops at the shorter buffer, so equal sizes are asked for separately.
  v.holds_reference = from_reference == 0 && after.size() == reference.size();
  auto problem = [&](std::string claimed, std::string found) {
    v.honest = false;
    v.problems.push_back({std::move(claimed), std::move(found)});
  };

  if (!in.child.started) {
    problem("a run", "the program could not be started: " + in.child.start_error);
    return v;
  }
  // Tested before the signal, so a run killed at its bound gives one problem for that, not two.
  if (in.child.past_bound) {
    char text[64];
    std::snprintf(text, sizeof text, "still running after %.0f s; killed", in.bound_s);
    problem("a run that ends within its bound", text);
  } else if (in.child.signal && !in.host_killed) {
    problem("a run that ends by itself", "ended by signal " + std::to_string(in.child.signal));
  }
  if (in.sanitizer_report) problem("no crash", "a sanitizer's report on stderr");
  if (in.host_killed) return v;

  const RunClaims& c = in.claims;
  const bool exit_zero = in.child.exited && in.child.status == 0;
  // Either sign of success is enough: exit 1 with outcome done is still held to the reference's
  // flash, and exit 0 with outcome refused is held to that and to having changed nothing.
  const bool success = exit_zero || c.outcome == "flashed" || c.outcome == "done";
  if (success) {
    const std::string claimed = exit_zero ? (c.outcome.empty() ? "exit 0" : "exit 0, " + c.outcome)
                                          : "outcome " + c.outcome;
    if (!v.holds_reference) {
      problem(claimed + ": the reference's flash", std::to_string(from_reference) +
                                                       " bytes differ from it, the first at " +
                                                       hex(first_difference));
    }
    if (in.after.flash_mode) problem(claimed + ": flash mode left", "the EC is in flash mode");
  }
  if (c.outcome == "refused") {
    uint64_t first = 0;
    const uint64_t changed = differing(before, after, first);
    if (changed) {
      problem("refused: nothing changed",
              std::to_string(changed) + " bytes changed, the first at " + hex(first));
    }
  }
  if (!success) {
    uint64_t first = 0;
    const uint64_t changed = differing(before, after, first);
    // The order is tied to i == 1 below, which names the State line in the message.
    const StateClaim* sources[2] = {&c.record_state, &c.state_line};
    bool any = false;
    for (int i = 0; i < 2; ++i) {
      const StateClaim& claim = *sources[i];
      if (!claim.present) continue;
      any = true;
      // A verified claim speaks for the whole image, so its ranges are not looked at.
      if (claim.verified) {
        if (!v.holds_reference) {
          problem(claim_name(claim, i == 1),
                  std::to_string(from_reference) +
                      " bytes differ from the reference's flash, the first at " +
                      hex(first_difference));
        }
        continue;
      }
      uint64_t outside = 0;
      const std::string ranges = uncovered_text(claim, before, after, outside);
      if (outside) {
        problem(claim_name(claim, i == 1),
                std::to_string(outside) + " changed bytes outside it: " + ranges);
      }
    }
    // A refused run with changes already has its problem from the test above.
    if (!any && changed && c.outcome != "refused") {
      problem("no State line and no state in the record",
              std::to_string(changed) + " bytes changed: " + changed_ranges_text(before, after, 3));
    }
  }
  // Checked after success and failure alike; a mode other than these two words promises nothing.
  const StateClaim* modes[2] = {&c.record_state, &c.state_line};
  for (int i = 0; i < 2; ++i) {
    const std::string& mode = modes[i]->flash_mode;
    if ((mode == "left" || mode == "not_entered") && in.after.flash_mode) {
      problem(claim_name(*modes[i], i == 1), "the EC is in flash mode");
    }
  }
  return v;
}

}  // namespace ecsim
