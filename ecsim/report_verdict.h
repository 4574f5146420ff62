#pragma once
// The answer a report gives first: PASS, FAIL or NOT CHECKED, from three
// checks — the flash against the image (when one is given), the protocol
// violations, and the state the machine was left in (flash mode, EC
// channel, power, keyboard). Shared by the HTML page and `report --json`.
#include <string>
#include <vector>

#include "ecsim/flash_diff.h"
#include "sim/host/sim_machine.h"

namespace ecsim {

enum class VerdictWord { pass, fail, not_checked };

struct VerdictCheck {
  std::string id;     // "flash", "violations", "state": the section it links to
  std::string title;  // "Flash", "Violations", "Left in"
  bool ok = true;     // nothing wrong found
  bool known = true;  // false: not checked (no image)
  std::string words;  // what was found, one phrase
};

// The state the machine was left in, each part with whether it is the
// state a run should leave.
struct LeftState {
  bool flash_mode = false;
  bool channel_ok = true;  // on, and where it is at power-on
  std::string channel;     // "0x62/0x66", "off"
  std::string channel_at_power_on;
  bool powered_off = false;
  bool keyboard_enabled = true;
  bool dead = false;
  bool ok() const { return !flash_mode && channel_ok && keyboard_enabled && !dead; }
  std::string words() const;
};

struct Verdict {
  VerdictWord word = VerdictWord::not_checked;
  std::vector<VerdictCheck> checks;
  LeftState state;
  // The first differing flash address; valid when the flash differs.
  bool differs = false;
  uint32_t first_difference = 0;
};

const char* verdict_name(VerdictWord word);  // "PASS", "FAIL", "NOT CHECKED"

Verdict report_verdict(const sim::SimMachine& machine, const FlashDiff* diff,
                       const std::string& image_name);

// "0x009123"
std::string hex_address(uint64_t address);

}  // namespace ecsim
