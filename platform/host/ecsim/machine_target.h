#pragma once
// A saved simulated machine as the port server's target: accesses go to the
// machine, each save writes it back to its directory and, when a log file is
// named, appends the session's decoded protocol log and violations to it.
#include <memory>
#include <string>

#include "platform/host/ecsim/port_server.h"
#include "sim/host/sim_machine.h"

namespace ecsim {

class MachineTarget final : public ServeTarget {
 public:
  MachineTarget(std::unique_ptr<sim::host::SimMachine> sim, std::string dir, std::string log = {})
      : sim_(std::move(sim)), dir_(std::move(dir)), log_(std::move(log)) {}

  uint8_t read(uint16_t port) override { return sim_->machine().read(port); }
  void write(uint16_t port, uint8_t value) override { sim_->machine().write(port, value); }
  void pause_us(uint32_t us) override { sim_->machine().pause_us(us); }
  void power_off() override { sim_->machine().power_off(); }
  bool save(std::string& error) override;

  sim::host::SimMachine& sim() { return *sim_; }

 private:
  std::unique_ptr<sim::host::SimMachine> sim_;
  std::string dir_;
  std::string log_;
  int session_ = 0;
};

}  // namespace ecsim
