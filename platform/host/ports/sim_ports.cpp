#include "platform/host/ports/sim_ports.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <mutex>

#include "platform/host/ports/exit_guard.h"
#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/program_run.h"
#include "sim/core/machine_ports.h"
#include "sim/host/machine_lock.h"
#include "sim/host/machine_session.h"
#include "sim/host/session_log.h"
#include "sim/host/sim_machine.h"

namespace platform::host {
namespace {

// Every access, pause and clock reading holds the ports' mutex, and so does
// every save: an interrupt (on the guard's thread) saves the machine between
// two accesses.
class SimBackend final : public SimPorts, public InterruptTarget {
 public:
  SimBackend(std::string name, std::filesystem::path dir, std::unique_ptr<sim::MachineLock> hold,
             std::unique_ptr<sim::SimMachine> machine)
      : name_(std::move(name)),
        dir_(std::move(dir)),
        hold_(std::move(hold)),
        sim_(std::move(machine)) {
    ports_.attach(&sim_->machine());
  }

  ~SimBackend() override {
    unguard_interrupts(this);
    forget_at_exit(this);
    std::string error;
    if (!finish(error)) fail_backend(error);
  }

  uint8_t read(uint16_t port) override { return ports_.read(port); }
  void write(uint16_t port, uint8_t value) override { ports_.write(port, value); }
  void pause(uint32_t microseconds) override { ports_.pause_us(microseconds); }

  void power_off() override {
    std::string error;
    bool saved;
    {
      std::lock_guard<std::mutex> lock(ports_.lock());
      sim_->machine().power_off();
      // The program may never get to end normally once the machine is off.
      saved = save(error);
      // A save that failed is told here; the one at exit would only tell it again.
      if (!saved) finished_ = true;
    }
    if (!saved) fail_backend(error);
  }

  ec::Clock& clock() override { return ports_; }

  // A signal during the last save waits for it; at the release the program
  // ends for it with the machine saved (interrupted() sees finished_).
  bool finish(std::string& error) override {
    hold_interrupts_quietly();
    bool saved = true;
    {
      std::lock_guard<std::mutex> lock(ports_.lock());
      if (!finished_) {
        finished_ = true;
        forget_at_exit(this);
        saved = save(error);
        if (!saved) last_error_ = error;
        hold_->release();
      }
    }
    release_quiet_hold();
    return saved;
  }

  [[noreturn]] void interrupted(int signal) override {
    ports_.lock().lock();  // held until the end: no access after the save
    note_exit_status(128 + signal);
    std::string error;
    if (!finished_) {
      finished_ = true;
      if (!save(error)) last_error_ = error;
      hold_->release();
    }
    if (!last_error_.empty()) {
      std::fprintf(stderr, "%s\n", last_error_.c_str());
      std::fflush(stderr);
      _exit(EXIT_PORTS_FAILED);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s received; the machine was saved as it stands\n", name_.c_str(),
                 signal_name(signal).c_str());
    std::fflush(stderr);
    _exit(128 + signal);
  }

  const std::string& name() const override { return name_; }

 private:
  // With log=on the session's decoded log goes to DIR first, so that the
  // saved machine counts the session.
  bool save(std::string& error) {
    try {
      sim::end_session(*sim_, session_end());
      std::string log_error;
      const bool logged = sim::append_session_log(*sim_, dir_, log_error);
      sim_->recorder().clear();
      sim_->save(dir_);
      if (!logged) {
        error = name_ + ": " + log_error;
        return false;
      }
      return true;
    } catch (const std::exception& e) {
      error = name_ + ": the machine could not be saved: " + e.what();
      return false;
    }
  }

  std::string name_;
  std::filesystem::path dir_;
  std::unique_ptr<sim::MachineLock> hold_;  // from the load to the last save
  std::unique_ptr<sim::SimMachine> sim_;
  sim::BasicMachinePorts<std::mutex> ports_;
  bool finished_ = false;
  std::string last_error_;  // the last save's failure
};

}  // namespace

std::unique_ptr<SimPorts> SimPorts::open(const PortsAddress& address, std::string& error) {
  std::unique_ptr<sim::MachineLock> hold;
  std::unique_ptr<sim::SimMachine> machine;
  try {
    // Held from before the load: no other user's save can come between.
    if (sim::SimMachine::is_machine_dir(address.path)) {
      hold = std::make_unique<sim::MachineLock>(address.path, sim::program_name());
    }
    machine = sim::SimMachine::load(address.path);
  } catch (const std::exception& e) {
    error = address.text + ": " + e.what();
    return nullptr;
  }
  if (!machine) {
    error = address.text + ": not a simulated machine";
    return nullptr;
  }
  // From here on the machine records what this program does.
  sim::begin_session(*machine, session_start(address.text));
  auto backend =
      std::make_unique<SimBackend>(address.text, address.path, std::move(hold), std::move(machine));
  finish_at_exit(backend.get());
  guard_interrupts(backend.get());
  return backend;
}

}  // namespace platform::host
