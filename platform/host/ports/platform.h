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
  bool finish(std::string& error);

  // Finishes and returns `exit_code`, or prints the failure on stderr and
  // returns EXIT_PORTS_FAILED: a run whose machine state was lost never
  // ends as a success.
  int finish_with(int exit_code);

  // On the interrupt guard's thread.
  [[noreturn]] void interrupted(int signal) override;

 private:
  // The backend's ports and clock, each call under the platform's lock.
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

  std::unique_ptr<PortBackend> backend_;
  // Held around every access, pause, clock reading, power-off and finish,
  // so an interrupt lands between two of them. Recursive: a backend failure
  // inside an access ends the program through exit(), whose handler
  // finishes the session on the same thread.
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
