#include "platform/host/ports/sim_ports.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "platform/host/ports/exit_guard.h"
#include "platform/host/ports/program_run.h"
#include "sim/core/machine_ports.h"
#include "sim/host/machine_lock.h"
#include "sim/host/machine_session.h"
#include "sim/host/session_log.h"
#include "sim/host/sim_machine.h"

namespace platform::host {
namespace {

// The platform serialises every access, pause, clock reading and the
// finish (an interrupt's save too), so the machine needs no lock of its own.
class SimBackend final : public PortBackend {
 public:
  SimBackend(std::string name, std::filesystem::path dir, std::unique_ptr<sim::MachineLock> hold,
             std::unique_ptr<sim::SimMachine> machine)
      : name_(std::move(name)),
        dir_(std::move(dir)),
        hold_(std::move(hold)),
        sim_(std::move(machine)) {
    ports_.attach(&sim_->machine());
    opened_us_ = sim_->machine().now_us();
    // No log is written: the recorder keeps only the last events.
    if (!sim_->record().log_enabled()) sim_->recorder().keep_head(false);
  }

  // Let go unfinished (never by the platform, which finishes first): saved here.
  ~SimBackend() override {
    std::string error;
    if (!finish(error)) fail_backend(error);
  }

  uint8_t read(uint16_t port) override {
    if (host_dies_here()) die_as_the_host_would();
    return ports_.read(port);
  }
  void write(uint16_t port, uint8_t value) override {
    if (host_dies_here()) die_as_the_host_would();
    ports_.write(port, value);
  }

  // The program may never get to end normally once the machine is off.
  bool power_off(std::string& error) override {
    sim_->machine().power_off();
    if (save(error)) return true;
    finished_ = true;  // nothing more to save
    return false;
  }

  ec::Clock& clock() override { return ports_; }

  bool finish(std::string& error) override {
    if (finished_) return true;
    finished_ = true;
    const bool saved = save(error);
    hold_->release();
    return saved;
  }

  const char* interrupt_note() const override { return "the machine was saved as it stands"; }

  const std::string& name() const override { return name_; }

  MachineFacts machine_facts() const override {
    MachineFacts facts;
    facts.kind = "sim";
    facts.folder = dir_.string();
    facts.preset = sim_->machine().chip().name;
    facts.modelled = true;
    facts.modelled_us = sim_->machine().now_us() - opened_us_;
    return facts;
  }
  const sim::Machine* simulated_machine() const override { return &sim_->machine(); }

 private:
  bool host_dies_here() const {
    const sim::Machine& m = sim_->machine();
    return m.faults().host_dies_after != 0 && m.access_count() >= m.faults().host_dies_after;
  }

  // fault.host_dies_after: the machine is saved as it stands (EC, channel
  // and flash as the last access left them, the session without an exit)
  // and the program is killed before its next access, as a crash or a kill
  // of the host program would leave a real notebook: no way out of flash
  // mode, no finish, no run record.
  [[noreturn]] void die_as_the_host_would() {
    try {
      sim::SessionEnd end;
      end.ended = sim::utc_now_text();
      sim::end_session(*sim_, end);
      sim_->recorder().clear();
      sim_->save(dir_);
    } catch (const std::exception&) {
      // Killed all the same: a crashing host saves nothing either.
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
  }

  // With log=on the session's decoded log goes to DIR first, so that the
  // saved machine counts the session.
  bool save(std::string& error) {
    try {
      sim::end_session(*sim_, session_end());
      std::string log_error;
      const bool logged = sim::append_session_log(*sim_, dir_, log_error);
      sim_->recorder().clear();
      sim_->save(dir_);
      // The machine is saved: a log that could not be written is told, and
      // does not fail the run.
      if (!logged) {
        std::fprintf(stderr, "warning: %s: %s; the machine is saved\n", name_.c_str(),
                     log_error.c_str());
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
  sim::MachinePorts ports_;
  bool finished_ = false;
  uint64_t opened_us_ = 0;  // the machine's modelled time when the program opened it
};

}  // namespace

bool parse_sim_address(std::string_view dir, PortsAddress& out, std::string& reason,
                       const AddressRules&) {
  if (dir.empty()) {
    reason = "the machine directory is empty";
    return false;
  }
  out.path = std::string(dir);
  return true;
}

std::unique_ptr<PortBackend> open_sim_ports(const PortsAddress& address, std::string& error) {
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
  // A run would meet a silent bus and blame the EC ("SSID error.", a
  // time-out): say what is so, before any access, with the machine untouched.
  if (machine->machine().powered_off()) {
    error = address.text + ": the simulated machine is powered off: ecsim power-on " + address.path;
    return nullptr;
  }
  // From here on the machine records what this program does.
  sim::begin_session(*machine, session_start(address.text));
  return std::make_unique<SimBackend>(address.text, address.path, std::move(hold),
                                      std::move(machine));
}

}  // namespace platform::host
