#pragma once
// One user of a machine directory at a time. Whoever changes a machine (a
// program on sim:DIR, `ecsim serve`, `ecsim set`, `new --force`, `reset`,
// `power-on`, `power-cycle`) holds it from its load to its last save, so
// that no save undoes another's run. The hold is an flock on DIR/machine.lock,
// which names the holder ("qvx (pid 1234)") for whoever is refused; the
// kernel drops the lock of a holder that died, so a crash never leaves the
// machine held. The file is removed when the hold ends.
//
// Readers (`ecsim show`, `diff`, `report`, `violations`) take no hold: a
// save is all or nothing, so they see the machine as last saved.
#include <filesystem>
#include <string>

namespace sim {

inline constexpr const char* kLockFile = "machine.lock";

class MachineLock {
 public:
  // Holds DIR for `who` (a program's name; its pid is added). Throws Error
  // with one line naming the holder when another holds it, or when the lock
  // file cannot be made.
  MachineLock(const std::filesystem::path& dir, const std::string& who);
  ~MachineLock() { release(); }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // Ends the hold (safe to call twice).
  void release();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// This program's name, as a holder is named ("qvx").
std::string program_name();

}  // namespace sim
