#include "platform/host/ports/platform.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/ports/backend_table.h"
#include "platform/host/ports/exit_guard.h"
#include "platform/host/ports/program_run.h"

namespace platform::host {

namespace {

// membarrier(2): the thread that calls it waits until every running thread
// of the process has passed a full memory barrier.
bool register_barrier() {
  return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

void barrier_on_every_thread() {
  if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
  // Not registered in this process (a fork): the system-wide form needs none.
  syscall(__NR_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0);
}

}  // namespace

Platform::Platform(std::unique_ptr<PortBackend> backend)
    : backend_(std::move(backend)), ports_(*this), clock_(*this) {
  guarded_ = backend_->interrupt_note() != nullptr;
  real_ec_ = backend_->drives_real_ec();
  note_machine(backend_->machine_facts(), backend_->simulated_machine());
  fast_ = register_barrier();
  finish_at_exit(this);
  // Every backend: a signal ends the program through the guard, which
  // writes the run's record first.
  if (guarded_) {
    guard_interrupts(this);
  } else {
    take_interrupts();
  }
}

Platform::~Platform() {
  if (guarded_) unguard_interrupts(this);
  forget_at_exit(this);
  std::string error;
  const bool ok = finish(error);
  if (held_) release_interrupts();
  if (!ok) fail_backend(error);
}

void Platform::Access::wait_for_the_end() {
  // The signal thread is ending the program: no access after its finish.
  platform_.in_access_.store(nullptr, std::memory_order_seq_cst);
  for (;;) platform_.stopping_.wait(true);
}

uint8_t Platform::LockedPorts::read(uint16_t port) {
  const Access access(platform_);
  return platform_.backend_->read(port);
}

void Platform::LockedPorts::write(uint16_t port, uint8_t value) {
  const Access access(platform_);
  platform_.backend_->write(port, value);
  if (platform_.real_ec_) platform_.watch_flash_mode(port, value);
}

void Platform::watch_flash_mode(uint16_t port, uint8_t value) {
  if (port != 0x66 && port != 0x206) return;
  if (value == 0xDC && !held_) {
    held_ = true;
    hold_interrupts();
  } else if ((value == 0xFC || value == 0xFE) && held_) {
    held_ = false;
    release_interrupts();
  }
}

void Platform::LockedClock::pause_us(uint32_t microseconds) {
  const Access access(platform_);
  platform_.backend_->clock().pause_us(microseconds);
}

uint64_t Platform::LockedClock::now_us() {
  const Access access(platform_);
  return platform_.backend_->clock().now_us();
}

void Platform::power_off() {
  std::string error;
  bool ok;
  {
    const std::lock_guard<std::recursive_mutex> held(lock_);
    ok = backend_->power_off(error);
    // A failure is told once, here: the finish at exit would only tell it again.
    if (!ok) finished_ = true;
  }
  if (!ok) fail_backend(error);
}

// A signal during the last finish waits for it; at the release the program
// ends for it with the session finished (interrupted() sees finished_).
bool Platform::finish(std::string& error) {
  if (guarded_) hold_interrupts_quietly();
  bool ok = true;
  {
    const std::lock_guard<std::recursive_mutex> held(lock_);
    if (!finished_) {
      finished_ = true;
      forget_at_exit(this);
      // The run's modelled time as it ends, before the machine is let go.
      note_machine(backend_->machine_facts(), nullptr);
      ok = backend_->finish(error);
      if (!ok) last_error_ = error;
    }
  }
  if (guarded_) release_quiet_hold();
  return ok;
}

int Platform::finish_with(int exit_code) {
  note_exit_status(exit_code);  // for the machine's record of the session
  std::string error;
  if (finish(error)) return exit_code;
  std::fprintf(stderr, "%s\n", error.c_str());
  return EXIT_PORTS_FAILED;
}

void Platform::interrupted(int signal) {
  // From here no access begins; one under way on another thread ends
  // first. (An access that ends the program through exit() never ends: its
  // exit handler finishes the session, and the process is gone before this
  // stops waiting.)
  stopping_.store(true, std::memory_order_seq_cst);
  if (fast_) barrier_on_every_thread();
  for (;;) {
    const void* accessing = in_access_.load(std::memory_order_seq_cst);
    if (accessing == nullptr || accessing == &Platform::t_thread_mark) break;
    usleep(50);
  }
  lock_.lock();  // held until the end: no power-off or finish beside this one
  note_exit_status(128 + signal);
  if (!finished_) {
    finished_ = true;
    note_machine(backend_->machine_facts(), nullptr);
    std::string error;
    if (!backend_->finish(error)) last_error_ = error;
  }
  if (!last_error_.empty()) {
    std::fprintf(stderr, "%s\n", last_error_.c_str());
    std::fflush(stderr);
    note_interrupt_end(EXIT_PORTS_FAILED, last_error_);
    _exit(EXIT_PORTS_FAILED);
  }
  std::fflush(stdout);
  const std::string line =
      backend_->name() + ": " + signal_name(signal) + " received; " + backend_->interrupt_note();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  note_interrupt_end(128 + signal, line);
  _exit(128 + signal);
}

std::unique_ptr<Platform> open_platform(const PortsAddress& address, std::string& error) {
  std::unique_ptr<PortBackend> backend = open_ports_backend(address, error);
  if (!backend) return nullptr;
  return std::make_unique<Platform>(std::move(backend));
}

std::unique_ptr<Platform> open_platform_from_env(std::string& error) {
  PortsAddress address;
  if (!ports_address_from_env(address, error)) return nullptr;
  return open_platform(address, error);
}

}  // namespace platform::host
