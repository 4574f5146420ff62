/*
 * Judges a simulated machine by its flash, its violation count and the state it was left in, and
 * folds the three into one verdict word. report_verdict fills the checks in a fixed order, wording
 * each as it goes, and combines them only at the end. LeftState keeps the separate facts, so its
 * ok() and words() draw on the same values.
 */
#include "ecsim/report_verdict.h"

#include <cinttypes>
#include <cstdio>

namespace ecsim {
namespace {

std::string channel_text(const sim::Machine& m) {
  if (!m.ec_channel_active()) return "off";
  char text[32];
  std::snprintf(text, sizeof text, "0x%X/0x%X", m.ec_data_port(), m.ec_command_port());
  return text;
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string hex_address(uint64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%06" PRIx64, address);
  return text;
}

const char* verdict_name(VerdictWord word) {
  switch (word) {
    case VerdictWord::pass:
      return "PASS";
    case VerdictWord::fail:
      return "FAIL";
    case VerdictWord::not_checked:
      break;
  }
  return "NOT CHECKED";
}

std::string LeftState::words() const {
  std::string text = flash_mode ? "in flash mode" : "in normal mode";
  text += ", EC channel " + (channel == "off" ? std::string("off") : "at " + channel);
  if (!channel_ok && channel != "off") text += " (" + channel_at_power_on + " at power-on)";
  text += powered_off ? ", powered off" : ", powered on";
  text += keyboard_enabled ? ", keyboard enabled" : ", keyboard disabled";
  if (dead) text += ", not answering (fault)";
  return text;
}

Verdict report_verdict(const sim::SimMachine& machine, const FlashDiff* diff,
                       const std::string& image_name) {
  Verdict verdict;
  const sim::Machine& m = machine.machine();

  VerdictCheck flash{"flash", "Flash", true, true, ""};
  if (!diff) {
    // ok stays true, so a missing image alone gives NOT CHECKED and not FAIL.
    flash.known = false;
    flash.words = "not compared with an image (ecsim report --image IMAGE)";
  } else if (diff->equal()) {
    flash.words = "holds " + image_name;
  } else {
    flash.ok = false;
    verdict.differs = true;
    // A diff that is not equal must hold at least one range, since front() of an empty list is
    // undefined.
    verdict.first_difference = diff->ranges.front().first;
    flash.words = "differs from " + image_name + " from " + hex_address(verdict.first_difference) +
                  ": " + plural(diff->bytes_differ, "byte", "bytes") + " in " +
                  plural(diff->ranges.size(), "range", "ranges");
  }
  verdict.checks.push_back(flash);

  const uint64_t violations = m.violation_count();
  verdict.checks.push_back({"violations", "Violations", violations == 0, true,
                            violations == 0
                                ? std::string("none")
                                : plural(violations, "protocol violation", "protocol violations")});

  LeftState& state = verdict.state;
  // Where the channel is at power-on: the same machine, restarted.
  const auto fresh = machine.restarted();
  state.channel_at_power_on = channel_text(fresh->machine());
  state.channel = channel_text(m);
  // A channel that is off fails even when it is also off at power-on. One found at 0x68/0x6C fails
  // if the restarted machine has it at 0x62/0x66.
  state.channel_ok = state.channel != "off" && state.channel == state.channel_at_power_on;
  state.flash_mode = m.flash_mode();
  state.powered_off = m.powered_off();
  state.keyboard_enabled = m.kbc().keyboard_enabled();
  state.dead = m.dead();
  // Power appears in the words but does not count in ok(), so a machine left powered off can still
  // pass.
  verdict.checks.push_back({"state", "Left", state.ok(), true, state.words()});

  bool failed = false;
  bool unknown = false;
  for (const VerdictCheck& check : verdict.checks) {
    failed = failed || !check.ok;
    unknown = unknown || !check.known;
  }
  // A failure outranks an unknown: with no image given and one violation, the word is FAIL.
  verdict.word = failed    ? VerdictWord::fail
                 : unknown ? VerdictWord::not_checked
                           : VerdictWord::pass;
  return verdict;
}

}  // namespace ecsim
