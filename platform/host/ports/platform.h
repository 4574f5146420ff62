#pragma once
// The one entry the host program mains call: opens the port backend named by
// EC_PORTS and hands out the ports, the clock, power-off and the finish.
//
//   std::string error;
//   auto platform = platform::host::open_platform_from_env(error);
//   if (!platform) { fprintf(stderr, "%s\n", error.c_str()); return
//   platform::host::EXIT_PORTS_FAILED; }
//   ... run on platform->ports(), platform->clock() ...
//   return platform->finish_with(status);
//
// The platform owns how every session ends, whatever the backend (or the
// wrappers around it): it is finished once, by finish(), by the destructor
// or by an exit handler when the program ends through exit(); a failed
// finish is told once and turns the status into EXIT_PORTS_FAILED. When the
// backend has an interrupt_note(), SIGINT, SIGTERM and SIGHUP finish the session
// between two accesses (never inside one) and a signal during the last
// finish waits for it (interrupt_guard.h). When it drives a real EC, the
// signals wait while the EC is in flash mode.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

class Platform final : public InterruptTarget {
 public:
  explicit Platform(std::unique_ptr<PortBackend> backend);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  ec::Ports& ports() { return ports_; }
  ec::Clock& clock() { return clock_; }
  PortBackend& backend() { return *backend_; }

  // Powers off the simulated or remote machine, never this host.
  void power_off();

  // Ends the session (flush, save). False with `error` if it did not end
  // cleanly. Also done when the Platform is destroyed or the process exits.
  [[nodiscard]] bool finish(std::string& error);

  // Finishes and returns `exit_code`, or prints the failure on stderr and
  // returns EXIT_PORTS_FAILED: a run whose machine state was lost never
  // ends as a success.
  [[nodiscard]] int finish_with(int exit_code);

  // On the interrupt guard's thread.
  [[noreturn]] void interrupted(int signal) override;

 private:
  // The backend's ports and clock, each call inside an access (Access).
  class LockedPorts final : public ec::Ports {
   public:
    explicit LockedPorts(Platform& platform) : platform_(platform) {}
    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

   private:
    Platform& platform_;
  };
  class LockedClock final : public ec::Clock {
   public:
    explicit LockedClock(Platform& platform) : platform_(platform) {}
    void pause_us(uint32_t microseconds) override;
    uint64_t now_us() override;

   private:
    Platform& platform_;
  };

  // A real EC: the signals are held from the flash-mode entry command
  // to the exit command on the EC's command port (at either of its places).
  void watch_flash_mode(uint16_t port, uint8_t value);

  // Marks one access, pause or clock reading as under way; one that finds
  // the platform stopping never begins (it waits for the end instead).
  class Access {
   public:
    explicit Access(Platform& platform) : platform_(platform) {
      if (platform_.fast_) {
        platform_.in_access_.store(&t_thread_mark, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
      } else {
        platform_.in_access_.store(&t_thread_mark, std::memory_order_seq_cst);
      }
      if (platform_.stopping_.load(std::memory_order_acquire)) wait_for_the_end();
    }
    ~Access() { platform_.in_access_.store(nullptr, std::memory_order_release); }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

   private:
    [[noreturn, gnu::cold]] void wait_for_the_end();
    Platform& platform_;
  };
  // Its address tells the threads apart.
  static inline thread_local const char t_thread_mark = 0;

  std::unique_ptr<PortBackend> backend_;
  // An interrupt lands between two accesses, never inside one: the signal
  // thread sets stopping_, then waits until in_access_ is clear; an access
  // sets in_access_, then checks stopping_, so that one of the two sees the
  // other. Where the kernel has membarrier(2), the signal thread's barrier
  // stands for the access's fence (`fast_`): an access costs two plain
  // stores and a load; otherwise its store is sequentially consistent.
  // in_access_ names the accessing thread (t_thread_mark's address), so that an interrupt acted on
  // by that thread itself, inside its access (the release at the flash-mode exit, or a finish at
  // exit after a backend failure), does not wait for itself.
  std::atomic<const void*> in_access_{nullptr};
  std::atomic<bool> stopping_{false};
  bool fast_ = false;  // membarrier(2) registered for this process
  // Held around power-off and finish, and by the signal thread to the end.
  // Recursive: a backend failure inside an access or a power-off ends the
  // program through exit(), whose handler finishes the session on the same
  // thread.
  std::recursive_mutex lock_;
  LockedPorts ports_;
  LockedClock clock_;
  bool guarded_ = false;  // the backend has an interrupt_note()
  bool real_ec_ = false;  // the backend drives a real EC
  bool held_ = false;     // the signals are held: the EC is in flash mode
  bool finished_ = false;
  std::string last_error_;  // the finish's failure, for an interrupt after it
};

// The backend of `address` (EC_PORTS's row, wrappers and all) in a platform.
std::unique_ptr<Platform> open_platform(const PortsAddress& address, std::string& error);
std::unique_ptr<Platform> open_platform_from_env(std::string& error);

}  // namespace platform::host
