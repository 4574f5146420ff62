#pragma once
// Which machine a host program ran on, for its record: a simulated
// notebook's folder and flash preset and the modelled hardware time of the
// run, or a real board's DMI product name and serial (each where readable).
// The platform notes them when it opens its backend and again at its finish.
#include <stdint.h>

#include <string>

namespace sim {
class Machine;
}

namespace platform::host {

struct MachineFacts {
  std::string kind;    // "sim", "dmi"; empty: nothing known (no backend, a served machine)
  std::string folder;  // sim: the machine's folder as EC_PORTS gave it
  std::string preset;  // sim: its flash chip preset
  bool has_product = false;
  std::string product;  // dmi: /sys/class/dmi/id/product_name
  bool has_serial = false;
  std::string serial;  // dmi: /sys/class/dmi/id/product_serial (often root only)
  bool modelled = false;
  uint64_t modelled_us = 0;  // sim: modelled time from the backend's open to now
};

// The board this program runs on, from /sys/class/dmi/id under `root`
// (a test gives a folder of its own): what is readable, the rest not had.
MachineFacts dmi_facts(const std::string& root = "/sys/class/dmi/id");

// Noted by the platform.
void note_machine(const MachineFacts& facts, const sim::Machine* simulated);
void forget_simulated_machine();

// The facts last noted; false when no backend was opened.
bool noted_machine(MachineFacts& out);

// The simulated machine of the open platform (sim:), null for every other
// backend or when none is open. For reading its timing model only.
const sim::Machine* open_simulated_machine();

}  // namespace platform::host
