#pragma once
// The two files of a saved machine, DIR/flash.bin and DIR/machine.json,
// written all or nothing. A save writes both beside their final names
// (NAME.new), flushes them to the disk, and then commits by creating the
// marker DIR/save.commit; only after that are the new files renamed into
// place and the marker removed. Whoever opens the machine next (a load or a
// save, under an exclusive lock on DIR) first finishes an interrupted save:
// with the marker the new files are renamed into place (once they are
// known to load: files beside a marker that no save wrote are refused and
// the machine in place is kept), without it they are deleted. So after a
// crash at any point DIR holds the whole old or the whole new machine, and
// no stray file outlives the next opening. (Who may change the machine at
// all is machine_lock.h's matter.)
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

inline constexpr const char* kFlashFile = "flash.bin";
inline constexpr const char* kStateFile = "machine.json";
inline constexpr const char* kCommitMarker = "save.commit";

// The steps of a save, in order.
enum class SaveStep {
  write_flash,    // flash.bin.new written and flushed
  write_state,    // machine.json.new written and flushed
  commit,         // save.commit created: from here on the save has happened
  install_flash,  // flash.bin.new renamed to flash.bin
  install_state,  // machine.json.new renamed to machine.json
  drop_marker,    // save.commit removed
};
inline constexpr int kSaveSteps = 6;

// For fault injection in tests: called before each step of a save. An
// exception from it is that step failing; _exit() from it is a crash.
using SaveStepHook = void (*)(SaveStep step);
void set_save_step_hook(SaveStepHook hook);

// Writes the machine's two files (creating DIR). Throws Error with one line
// when the save failed; before the commit step a failed save leaves the
// previous machine exactly as it was, with no file of its own left behind.
void write_machine_files(const std::filesystem::path& dir, const uint8_t* flash, size_t flash_size,
                         const std::string& state_text);

struct MachineFiles {
  std::vector<uint8_t> flash;
  std::string state_text;
};

// Reads both files after finishing an interrupted save, each bounded (the
// largest preset's flash) and only from a regular file. Throws Error.
MachineFiles read_machine_files(const std::filesystem::path& dir);

// True when DIR holds a machine (or an interrupted save that committed one).
bool machine_files_present(const std::filesystem::path& dir);

}  // namespace sim
