#pragma once
// The hosted side of the simulated notebook: an owning machine with its
// flash memory, created from options, saved to and loaded from a directory
// (DIR/flash.bin holds the flash, DIR/machine.json everything else), and
// described as the key=value lines of `ecsim show`.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/machine.h"
#include "sim/host/recorder.h"
#include "sim/host/run_record.h"

namespace sim {

// Bad input: unknown preset, unreadable image, a directory that is not a
// machine, a setting that does not parse. what() is one clear line.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  std::string preset;                // chip preset name; empty: the default preset
  std::string sio = "2e";            // "2e", "4e" or "none" (case-insensitive, "0x" allowed)
  std::string image;                 // file loaded at flash address 0 (rest 0xFF); empty: none
  std::vector<uint8_t> image_bytes;  // or the image itself (ignored when `image` is set)
  Config config;  // everything else (ssid, chip_id, timings...); config.chip ignored
  Faults faults;
  bool log = false;  // runs leave a decoded log in the machine's directory
};

// Throws Error when a fault cannot act on `chip` (a stuck bit past its end).
void check_faults_fit(const Faults& faults, const ChipPreset& chip);

// EC chip identifiers whose EC wants a preparatory command before flash
// mode, the simulator's own list (tests run every older-chip case over it).
inline constexpr uint16_t kChipsWantingPrep[] = {0x5D14, 0x5D15, 0x5D1B};
bool chip_needs_flash_prep(uint16_t chip_id);

class SimMachine {
 public:
  static std::unique_ptr<SimMachine> create(const Options& options);
  static std::unique_ptr<SimMachine> load(const std::filesystem::path& dir);
  // The machine a saved state describes: `state_text` as in machine.json,
  // `flash` as in flash.bin; `dir` names them in messages. Throws Error for
  // a state that does not parse, does not fit its types or does not fit
  // itself (see Machine::state_problem).
  static std::unique_ptr<SimMachine> from_saved(const std::string& state_text,
                                                std::vector<uint8_t> flash,
                                                const std::filesystem::path& dir);
  static bool is_machine_dir(const std::filesystem::path& dir);
  // The same machine (preset, settings, faults, flash contents, log
  // setting) as it is at power-on: EC, channel, counters and the run record
  // start anew.
  std::unique_ptr<SimMachine> restarted() const;
  // Writes DIR/flash.bin and DIR/machine.json (creating DIR).
  void save(const std::filesystem::path& dir) const;

  Machine& machine() { return *machine_; }
  const Machine& machine() const { return *machine_; }
  const std::string& preset_name() const { return preset_; }
  Recorder& recorder() { return recorder_; }
  const Recorder& recorder() const { return recorder_; }
  RunRecord& record() { return *record_; }
  const RunRecord& record() const { return *record_; }

  // `ecsim show`: one key=value per line, '\n'-terminated.
  std::string describe() const;
  // The same keys and values, in the same order.
  std::vector<std::pair<std::string, std::string>> describe_fields() const;

  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

 private:
  SimMachine(const Options& options, const ChipPreset& chip, std::vector<uint8_t> flash);

  std::string preset_;
  std::vector<uint8_t> flash_;
  std::unique_ptr<Machine> machine_;
  Recorder recorder_;
  std::unique_ptr<RunRecord> record_;
};

// `ecsim presets`: one line per chip, "name  jedec  size  description".
std::string presets_text();
std::vector<std::string> preset_names();

}  // namespace sim
