/*
 * Carries port accesses and pauses to a loaded simulated machine and writes a trace line for each.
 * The constructor takes the lock before loading, and finish releases it after trying to save. No
 * access or pause may follow finish, which closes the trace they print to.
 */
#include "trapped_machine.h"

#include <stdexcept>

#include "sim/host/machine_session.h"
#include "sim/host/session_log.h"

namespace port_trap {

TrappedMachine::TrappedMachine(const std::filesystem::path& dir, const std::string& trace,
                               sim::SessionStart start)
    : dir_(dir) {
  if (!sim::SimMachine::is_machine_dir(dir)) {
    throw sim::Error(dir.string() + ": not a simulated machine");
  }
  hold_ = std::make_unique<sim::MachineLock>(dir, "port_trap");
  sim_ = sim::SimMachine::load(dir);
  if (!sim_) throw sim::Error(dir.string() + ": not a simulated machine");
  trace_ = std::fopen(trace.c_str(), "w");
  if (!trace_) throw std::runtime_error(trace + ": cannot be written");
  ports_.attach(&sim_->machine());
  sim::begin_session(*sim_, std::move(start));
}

TrappedMachine::~TrappedMachine() {
  if (trace_) std::fclose(trace_);
}

uint8_t TrappedMachine::read(uint16_t port) {
  const uint8_t value = ports_.read(port);
  ++accesses_;
  std::fprintf(trace_, "R %04x = %02x\n", port, value);
  return value;
}

void TrappedMachine::write(uint16_t port, uint8_t value) {
  ports_.write(port, value);
  ++accesses_;
  std::fprintf(trace_, "W %04x %02x\n", port, value);
}

void TrappedMachine::pause_us(uint64_t microseconds) {
  // The backend pauses at most 2^32 - 1 us at a time, as ec::Clock does.
  while (microseconds > 0) {
    // A pause of 5000000000 us becomes steps of 4294967295 and 705032705; a pause of zero leaves
    // no trace line.
    const uint32_t step =
        microseconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(microseconds);
    ports_.pause_us(step);
    std::fprintf(trace_, "S %u\n", step);
    microseconds -= step;
  }
}

// A failure does not stop the later steps, so a lost trace still lets the machine be saved; error
// holds the last failure.
bool TrappedMachine::finish(const sim::SessionEnd& end, std::string& error) {
  bool ok = true;
  if (std::fclose(trace_) != 0) {
    error = "the trace could not be written";
    ok = false;
  }
  // Cleared even when closing failed, since the stream is gone either way and the destructor would
  // close it again.
  trace_ = nullptr;
  try {
    sim::end_session(*sim_, end);
    std::string log_error;
    if (!sim::append_session_log(*sim_, dir_, log_error)) {
      error = log_error;
      ok = false;
    }
    sim_->recorder().clear();
    sim_->save(dir_);
  } catch (const std::exception& e) {
    error = std::string("the machine could not be saved: ") + e.what();
    ok = false;
  }
  hold_->release();
  return ok;
}

}  // namespace port_trap
