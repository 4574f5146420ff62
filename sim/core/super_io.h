#pragma once
// The EC's Super I/O configuration space: entry key and exit, chip
// identifier registers, logical devices with activate and I/O base
// registers, and the indirect EC register access. It decides where the
// PMC channel, the keyboard controller and the BRAM answer.
#include <stdint.h>

#include "sim/core/ec_firmware.h"
#include "sim/core/machine_config.h"
#include "sim/core/reporter.h"

namespace sim {

constexpr uint8_t kLdnCount = 0x20;  // logical devices 0x00-0x1F are modelled
constexpr uint8_t kLdnKbc = 0x06;
constexpr uint8_t kLdnShared = 0x0F;
constexpr uint8_t kLdnBram = 0x10;
constexpr uint8_t kLdnPmc = 0x11;

// Where a logical device answers: its two I/O bases and whether it is active.
struct Decode {
  bool active;
  uint16_t base0;
  uint16_t base1;
};

class SuperIo {
 public:
  SuperIo(Reporter& reporter, EcFirmware& ec, const Config& config);

  bool present() const { return config_.sio_port != 0; }
  uint16_t index_port() const { return config_.sio_port; }
  uint8_t read_index();
  uint8_t read_data();
  void write_index(uint8_t value);
  void write_data(uint8_t value);

  void reset();  // EC restart: registers to their defaults
  bool config_open() const { return open_ != 0; }
  Decode decode(uint8_t ldn) const;
  uint8_t reg(uint8_t ldn, uint8_t reg) const;
  uint8_t global(uint8_t reg) const { return global_[reg & 0x2F]; }
  // Bumped whenever a register that moves a device changes.
  uint32_t decode_generation() const { return generation_; }
  // Null when the saved state is one the Super I/O can be in, else what is wrong.
  const char* state_problem() const;

  template <class V>
  void visit(V& v) {
    v("open", open_);
    v("key_progress", key_progress_);
    v("index", index_);
    v("global", global_);
    v("ind_index", ind_index_);
    v("ind_addr_lo", ind_addr_lo_);
    v("ind_addr_hi", ind_addr_hi_);
    v("devices", devices_);
  }

 private:
  uint8_t read_register(uint8_t reg);
  void write_register(uint8_t reg, uint8_t value);

  Reporter& reporter_;
  EcFirmware& ec_;
  const Config& config_;
  uint32_t generation_ = 0;

  uint8_t open_ = 1;
  uint8_t key_progress_ = 0;
  uint8_t index_ = 0;
  uint8_t global_[0x30] = {};
  uint8_t ind_index_ = 0;
  uint8_t ind_addr_lo_ = 0;
  uint8_t ind_addr_hi_ = 0;
  // Registers 0x30-0xFF of each logical device, flattened.
  uint8_t devices_[kLdnCount * 0xD0] = {};
};

}  // namespace sim
