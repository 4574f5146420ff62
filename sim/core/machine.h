#pragma once
// The simulated notebook: every legacy I/O port a flash tool touches, with
// the EC, its Super I/O, the keyboard controller and the SPI flash behind
// them. Freestanding: the creator hands in the flash memory; nothing here
// allocates. Faults can be switched at any time; every access costs modelled
// time; violations of the protocol are counted and told to the observer.
#include <stddef.h>
#include <stdint.h>

#include "sim/core/chip_table.h"
#include "sim/core/ec_firmware.h"
#include "sim/core/events.h"
#include "sim/core/kbc.h"
#include "sim/core/machine_config.h"
#include "sim/core/reporter.h"
#include "sim/core/spi_flash.h"
#include "sim/core/super_io.h"

namespace sim {

// Fixed ports of the notebook besides the movable devices.
constexpr uint16_t kPortPicMask = 0x21;
constexpr uint16_t kPortAuxIndex = 0x300;
constexpr uint16_t kPortAuxData = 0x301;
constexpr uint16_t kPortAux302 = 0x302;
constexpr uint16_t kPortAux303 = 0x303;

class Machine {
 public:
  // `flash` must hold at least the chip's size (see required_flash_size);
  // its contents are the flash contents as they stand (the creator fills
  // them: erased 0xFF, an image, or a saved state).
  Machine(const Config& config, uint8_t* flash, uint32_t flash_capacity);
  Machine(const Config& config, const Faults& faults, uint8_t* flash, uint32_t flash_capacity);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  static uint32_t required_flash_size(const Config& config);
  // False when the flash buffer given was too small: the machine then
  // behaves as an empty bus (every read 0xFF).
  bool valid() const { return valid_; }

  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value);
  // The program paused: modelled time passes and the EC catches up.
  void pause_us(uint64_t microseconds);
  // The program asked the machine to power off.
  void power_off();
  // Power comes back after a power-off: a cold start. The flash keeps its
  // contents and its non-volatile status bits, everything volatile (the
  // flash's volatile status bits, the EC, Super I/O, keyboard controller,
  // interrupt mask) starts as at power-on. The BRAM is battery-backed and
  // keeps its contents. An EC that died (fault die_after) starts again and
  // the fault is spent. Does nothing while the machine is on.
  void power_on();

  uint64_t now_us() const { return reporter_.now_ns() / 1000; }
  uint64_t now_ns() const { return reporter_.now_ns(); }
  void set_observer(Observer* observer) { reporter_.set_observer(observer); }

  const Config& config() const { return config_; }
  // A change of a standing machine's settings (ecsim set): `config` replaces
  // the machine's, its chip kept. Meant for the fields the parts read as they
  // run (timings, whether an EC is there, the preparatory command) and the
  // project identifier, which the auxiliary registers hold from now on when
  // it changes; fields the parts copy at power-on would show only after one.
  void change_settings(const Config& config);
  Faults& faults() { return faults_; }
  const Faults& faults() const { return faults_; }
  // Re-applies the power-on effects of the faults (stale byte).
  void apply_faults_now();

  // State queries.
  uint16_t ec_data_port() const;
  uint16_t ec_command_port() const;
  bool ec_channel_active() const;
  bool flash_mode() const { return ec_.flash_mode(); }
  bool powered_off() const { return powered_off_ != 0; }
  bool dead() const { return dead_ != 0; }
  uint64_t violation_count() const { return reporter_.violation_count(); }
  uint64_t access_count() const { return reporter_.access_number(); }
  uint8_t* flash() { return spi_.memory(); }
  const uint8_t* flash() const { return spi_.memory(); }
  uint32_t flash_size() const { return spi_.size(); }
  const ChipPreset& chip() const { return spi_.chip(); }
  uint8_t pic_mask() const { return pic_mask_; }
  uint8_t aux_register(uint8_t index) const { return aux_[index]; }
  uint8_t bram(uint8_t index) const { return bram_[index]; }
  void set_bram(uint8_t index, uint8_t value) { bram_[index] = value; }
  uint8_t port_302() const { return port302_; }
  uint8_t port_303() const { return port303_; }
  uint32_t port_302_writes() const { return port302_writes_; }
  uint32_t port_303_writes() const { return port303_writes_; }

  SpiFlash& spi() { return spi_; }
  const SpiFlash& spi() const { return spi_; }
  EcFirmware& ec() { return ec_; }
  const EcFirmware& ec() const { return ec_; }
  SuperIo& superio() { return sio_; }
  const SuperIo& superio() const { return sio_; }
  Kbc& kbc() { return kbc_; }
  const Kbc& kbc() const { return kbc_; }

  // Every piece of mutable state except the flash contents, by name, for
  // saving and loading: v(name, field) for integers and arrays of them,
  // v.group(name, part) for a part with its own visit().
  template <class V>
  void visit_state(V& v) {
    v("powered_off", powered_off_);
    v("dead", dead_);
    v("pic_mask", pic_mask_);
    v("aux_index", aux_index_);
    v("aux", aux_);
    v("port302", port302_);
    v("port303", port303_);
    v("port302_writes", port302_writes_);
    v("port303_writes", port303_writes_);
    v("bram_index", bram_index_);
    v("bram", bram_);
    v.group("clock", reporter_);
    v.group("spi", spi_);
    v.group("ec", ec_);
    v.group("superio", sio_);
    v.group("kbc", kbc_);
  }
  // After loading state through visit_state: null when the parts' values
  // fit each other (the model would run on them without reading or writing
  // out of bounds), else one line saying what does not.
  const char* state_problem() const;
  // Call after loading state through visit_state (and checking it).
  void state_loaded() { refresh_decode(); }

 private:
  void refresh_decode();
  void refresh_if_moved() {
    if (decode_generation_ != sio_.decode_generation()) refresh_decode();
  }
  void after_ec_work();
  void ec_reset();
  bool stopped_access(uint16_t port, uint8_t value, bool write);
  uint8_t read_decoded(uint16_t port);
  void write_decoded(uint16_t port, uint8_t value);

  Config config_;
  Faults faults_;
  Reporter reporter_;
  bool valid_;
  SpiFlash spi_;
  EcFirmware ec_;
  SuperIo sio_;
  Kbc kbc_;

  uint8_t powered_off_ = 0;
  uint8_t dead_ = 0;
  uint8_t pic_mask_ = 0;
  uint8_t aux_index_ = 0;
  uint8_t aux_[256] = {};
  uint8_t port302_ = 0xFF;
  uint8_t port303_ = 0xFF;
  uint32_t port302_writes_ = 0;
  uint32_t port303_writes_ = 0;
  uint8_t bram_index_ = 0;
  uint8_t bram_[256] = {};

  // Where the movable devices answer, refreshed when the Super I/O changes.
  uint32_t decode_generation_ = ~0u;
  bool pmc_on_ = false;
  uint16_t pmc_data_ = 0;
  uint16_t pmc_cmd_ = 0;
  bool kbc_on_ = false;
  uint16_t kbc_data_ = 0;
  uint16_t kbc_cmd_ = 0;
  bool bram_on_ = false;
  uint16_t bram_port_ = 0;
};

}  // namespace sim
