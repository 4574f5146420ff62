#include "sim/host/machine_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/file.h>
#endif

#include <cstring>
#include <fstream>

#include "sim/host/bounded_read.h"
#include "sim/host/sim_machine.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

SaveStepHook g_step_hook = nullptr;

void step(SaveStep s) {
  if (g_step_hook) g_step_hook(s);
}

fs::path new_name(const fs::path& dir, const char* name) {
  return dir / (std::string(name) + ".new");
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void remove_entry(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

#ifndef _WIN32
std::string failure(const std::string& what, const fs::path& path) {
  return "cannot " + what + " '" + path.string() + "': " + std::strerror(errno);
}

// DIR opened and locked: saves and loads of one machine never overlap, so
// whatever half-done save a holder of the lock finds was interrupted.
class DirLock {
 public:
  explicit DirLock(const fs::path& dir) : dir_(dir) {
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw Error(failure("open the machine directory", dir));
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const std::string message = failure("lock the machine directory", dir);
        close(fd_);
        throw Error(message);
      }
    }
  }
  ~DirLock() { close(fd_); }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

  // Makes the directory's entries (creations, renames, removals) durable.
  void sync() {
    if (fsync(fd_) != 0) throw Error(failure("flush the machine directory", dir_));
  }

 private:
  fs::path dir_;
  int fd_ = -1;
};

// Each file of a save is a new one: whatever stands under its name (a
// leftover, or a link planted there) is removed, never written through.
void write_file(const fs::path& path, const void* data, size_t size) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) throw Error(failure("replace", path));
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw Error(failure("create", path));
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      const std::string message = failure("write", path);
      close(fd);
      throw Error(message);
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) {
    const std::string message = failure("flush", path);
    close(fd);
    throw Error(message);
  }
  if (close(fd) != 0) throw Error(failure("close", path));
}

#else
// The Windows test double runs one program at a time on a machine and has
// no directory handles to lock or flush: the steps and the recovery are the
// same, their durability is the file system's.
class DirLock {
 public:
  explicit DirLock(const fs::path&) {}
  void sync() {}
};

void write_file(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) throw Error("cannot write '" + path.string() + "'");
}
#endif

void install(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    throw Error("cannot put '" + from.string() + "' in place: " + ec.message() +
                "; the save has happened and is finished when the machine is next opened");
  }
}

// Sizes bound every read of a machine file: no flash is longer than the
// largest preset's, and a state is a few hundred kilobytes at most.
constexpr uint64_t kMaxStateBytes = 64ull << 20;

std::vector<uint8_t> read_bounded(const fs::path& path, const std::string& what, uint64_t limit) {
  uint64_t size = 0;
  std::vector<uint8_t> bytes = read_regular_file(path, what, limit, size);
  if (size > limit) {
    throw Error("'" + path.string() + "' is " + std::to_string(size) + " bytes long, more than " +
                std::to_string(limit) + " (the most its " + what + " can be)");
  }
  return bytes;
}

MachineFiles read_both(const fs::path& flash, const fs::path& state) {
  MachineFiles files;
  const std::vector<uint8_t> text = read_bounded(state, "machine state", kMaxStateBytes);
  files.state_text.assign(text.begin(), text.end());
  files.flash = read_bounded(flash, "flash contents", largest_flash_size());
  return files;
}

// A save is rolled forward only to a machine: the files it would put in
// place are regular files that load (sizes that fit the state's chip, a
// state that parses and fits itself). Anything else was not written by a
// save, and the machine in place is kept.
void check_rolled_forward(const fs::path& dir) {
  fs::path flash = dir / kFlashFile;
  fs::path state = dir / kStateFile;
  bool pending = false;
  for (fs::path* file : {&flash, &state}) {
    const fs::path waiting = file->string() + ".new";
    if (!entry_exists(waiting)) continue;
    *file = waiting;
    pending = true;
  }
  if (!pending) return;  // every file was put in place; only the marker is left
  try {
    for (const fs::path& file : {flash, state}) {
      std::error_code ec;
      if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        throw Error("'" + file.string() + "' is not a regular file");
      }
    }
    MachineFiles files = read_both(flash, state);
    SimMachine::from_saved(files.state_text, std::move(files.flash), dir);
  } catch (const Error& e) {
    throw Error("the save marked by '" + (dir / kCommitMarker).string() +
                "' cannot be finished: " + e.what() +
                "; the machine in place is kept (remove the marker and the .new files to use it)");
  }
}

// Under the lock: an interrupted save that committed is finished, one that
// did not is undone. Leftovers of older versions (NAME.tmp) go too.
void finish_interrupted_save(const fs::path& dir, DirLock& lock) {
  bool changed = false;
  const fs::path marker = dir / kCommitMarker;
  if (entry_exists(marker)) {
    check_rolled_forward(dir);
    for (const char* name : {kFlashFile, kStateFile}) {
      if (entry_exists(new_name(dir, name))) install(new_name(dir, name), dir / name);
    }
    lock.sync();
    std::error_code ec;
    fs::remove(marker, ec);
    if (ec) throw Error("cannot remove '" + marker.string() + "': " + ec.message());
    changed = true;
  }
  for (const char* name : {kFlashFile, kStateFile}) {
    for (const fs::path& stray : {new_name(dir, name), dir / (std::string(name) + ".tmp")}) {
      if (!entry_exists(stray)) continue;
      std::error_code ec;
      fs::remove(stray, ec);
      if (ec) throw Error("cannot remove '" + stray.string() + "': " + ec.message());
      changed = true;
    }
  }
  if (changed) lock.sync();
}

}  // namespace

void set_save_step_hook(SaveStepHook hook) {
  g_step_hook = hook;
}

void write_machine_files(const fs::path& dir, const uint8_t* flash, size_t flash_size,
                         const std::string& state_text) {
  // A file-size limit makes the write fail (and the save with it) instead
  // of ending the program between two steps.
#ifdef SIGXFSZ
  signal(SIGXFSZ, SIG_IGN);
#endif
  std::error_code created;
  fs::create_directories(dir, created);
  if (created) throw Error("cannot create '" + dir.string() + "': " + created.message());
  DirLock lock(dir);
  finish_interrupted_save(dir, lock);

  const fs::path flash_new = new_name(dir, kFlashFile);
  const fs::path state_new = new_name(dir, kStateFile);
  const fs::path marker = dir / kCommitMarker;
  try {
    step(SaveStep::write_flash);
    write_file(flash_new, flash, flash_size);
    step(SaveStep::write_state);
    write_file(state_new, state_text.data(), state_text.size());
    lock.sync();
    step(SaveStep::commit);
    write_file(marker, "", 0);
    lock.sync();
  } catch (...) {
    // Not committed: the previous machine stays, and nothing of this save.
    remove_entry(marker);
    remove_entry(flash_new);
    remove_entry(state_new);
    try {
      lock.sync();
    } catch (const Error&) {
    }
    throw;
  }
  step(SaveStep::install_flash);
  install(flash_new, dir / kFlashFile);
  step(SaveStep::install_state);
  install(state_new, dir / kStateFile);
  lock.sync();
  step(SaveStep::drop_marker);
  std::error_code ec;
  fs::remove(marker, ec);
  if (ec) throw Error("cannot remove '" + marker.string() + "': " + ec.message());
  lock.sync();
}

MachineFiles read_machine_files(const fs::path& dir) {
  DirLock lock(dir);
  finish_interrupted_save(dir, lock);
  return read_both(dir / kFlashFile, dir / kStateFile);
}

bool machine_files_present(const fs::path& dir) {
  const bool committed = entry_exists(dir / kCommitMarker);
  for (const char* name : {kFlashFile, kStateFile}) {
    std::error_code ec;
    const bool there = fs::is_regular_file(dir / name, ec) ||
                       (committed && fs::is_regular_file(new_name(dir, name), ec));
    if (!there) return false;
  }
  return true;
}

}  // namespace sim
