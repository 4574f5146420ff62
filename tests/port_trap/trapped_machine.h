#pragma once
// The simulated notebook the trapped accesses go to, held and loaded from
// its folder and saved back at the end as the sim: backend does, so that
// its record (`ecsim show`, its flash, its sessions) compares with a sim:
// run's. Each access, pause and power-off is also written to a trace in
// the lines of the trace: backend (`W 0062 dc`, `R 0066 = 08`, `S 20000`),
// so that the two runs compare line for line.
#include <stdint.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/core/machine_ports.h"
#include "sim/host/machine_lock.h"
#include "sim/host/run_record.h"
#include "sim/host/sim_machine.h"

namespace port_trap {

class TrappedMachine {
 public:
  // Throws sim::Error (not a machine, held by another program) or
  // std::runtime_error (the trace cannot be written).
  TrappedMachine(const std::filesystem::path& dir, const std::string& trace,
                 sim::SessionStart start);
  ~TrappedMachine();

  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);
  void pause_us(uint64_t microseconds);
  uint64_t now_us() { return ports_.now_us(); }
  uint64_t accesses() const { return accesses_; }

  // Saves the machine with the program's end; false with `error` when it
  // could not be saved or the trace not written.
  bool finish(const sim::SessionEnd& end, std::string& error);

 private:
  std::filesystem::path dir_;
  std::unique_ptr<sim::MachineLock> hold_;
  std::unique_ptr<sim::SimMachine> sim_;
  sim::MachinePorts ports_;
  std::FILE* trace_ = nullptr;
  uint64_t accesses_ = 0;
};

}  // namespace port_trap
