#pragma once
// The keyboard controller pair (data 0x60, command-status 0x64): the same
// OBF/IBF handshake as the EC channel, the interface disable and enable
// commands, and bytes left waiting in its output buffer.
#include <stdint.h>

#include "sim/core/machine_config.h"
#include "sim/core/reporter.h"

namespace sim {

class Kbc {
 public:
  Kbc(Reporter& reporter, const Config& config, const Faults& faults);

  uint8_t read_status();
  uint8_t read_data();
  void write_command(uint8_t value);
  void write_data(uint8_t value);
  void run_idle();
  void reset();

  bool keyboard_enabled() const { return enabled_ != 0; }
  uint8_t pending() const { return pending_count_ - pending_next_; }
  uint8_t peek_status() const;
  // Null when the saved state is one the controller can be in, else what is wrong.
  const char* state_problem() const;

  template <class V>
  void visit(V& v) {
    v("enabled", enabled_);
    v("ibf", ibf_);
    v("in_byte", in_byte_);
    v("take_reads_left", take_reads_left_);
    v("pending", pending_);
    v("pending_count", pending_count_);
    v("pending_next", pending_next_);
    v("last_was_command", last_was_command_);
  }

 private:
  void take();

  Reporter& reporter_;
  const Config& config_;
  const Faults& faults_;
  uint8_t enabled_ = 1;
  uint8_t ibf_ = 0;
  uint8_t in_byte_ = 0;
  uint8_t take_reads_left_ = 0;
  uint8_t pending_[kMaxKbcPending] = {};
  uint8_t pending_count_ = 0;
  uint8_t pending_next_ = 0;
  uint8_t last_was_command_ = 0;
};

}  // namespace sim
