#pragma once
// Every `--json` answer of ecsim, from this one place: one JSON object
// each, with a "version" (kJsonVersion) that changes only when a key
// changes meaning or goes; new keys may come. docs/usage.md gives each
// schema. Counts are JSON numbers; addresses are numbers too (the text
// forms write them in hex).
#include <cstdint>
#include <string>

#include "ecsim/flash_diff.h"
#include "sim/host/sim_machine.h"

namespace ecsim {

inline constexpr int kJsonVersion = 1;

// The image a diff or a report compared the flash with.
struct ImagePlace {
  std::string name;
  uint32_t at = 0;
  uint32_t size = 0;
};

std::string show_json(const sim::SimMachine& machine);
std::string presets_json();
std::string settings_json();
std::string diff_json(const sim::SimMachine& machine, const FlashDiff& diff,
                      const ImagePlace& image);
std::string violations_json(const sim::SimMachine& machine);
// `diff` may be null (no image given).
std::string report_json(const sim::SimMachine& machine, const std::string& title,
                        const FlashDiff* diff, const ImagePlace& image);

}  // namespace ecsim
