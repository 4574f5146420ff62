#pragma once
// A saved simulated machine as the port server's target: accesses go to the
// machine, each save writes it back to its directory and, when a log file is
// named, appends the session's decoded protocol log and violations to it.
#include <functional>
#include <memory>
#include <string>

#include "remote/port_server.h"
#include "sim/core/machine_ports.h"
#include "sim/host/run_record.h"
#include "sim/host/sim_machine.h"

namespace ecsim {

class MachineTarget final : public remote::ServeTarget {
 public:
  // A log that could not be written is a warning, given to `warn` (by
  // default an "ecsim: warning: " line on stderr).
  using Warn = std::function<void(const std::string& line)>;
  MachineTarget(std::unique_ptr<sim::SimMachine> sim, std::string dir, std::string log = {},
                Warn warn = warn_stderr)
      : sim_(std::move(sim)),
        ports_(sim_->machine()),
        dir_(std::move(dir)),
        log_(std::move(log)),
        warn_(std::move(warn)) {
    // No log is written: the recorder keeps only the last events.
    if (log_.empty() && !sim_->record().log_enabled()) sim_->recorder().keep_head(false);
  }

  ec::Ports& ports() override { return ports_; }
  ec::Clock& clock() override { return ports_; }
  void power_off() override { sim_->machine().power_off(); }
  bool save(std::string& error) override;
  std::string refusal() const override;
  void begin_session(const std::string& bound) override;
  void tell(const std::string& key, const std::string& text) override;
  remote::SessionProgress progress() const override;

  sim::SimMachine& sim() { return *sim_; }

 private:
  static void warn_stderr(const std::string& line);

  std::unique_ptr<sim::SimMachine> sim_;
  sim::MachinePorts ports_;
  std::string dir_;
  std::string log_;
  Warn warn_;
  int session_ = 0;
  // Where the session in progress began: its first access and modelled time.
  uint64_t first_access_ = 0;
  uint64_t start_us_ = 0;
  // What the client told about itself (I lines), for the session's end.
  sim::SessionEnd told_;
  std::string* last_told_ = nullptr;  // the value a "more" line continues
};

}  // namespace ecsim
