/*
 * Routes port accesses to the simulated device that decodes them and charges modelled time for
 * each. An access first passes stopped_access(), then is matched against the Super I/O pair, the
 * EC channel, the keyboard controller, the BRAM pair and the fixed ports, in that order. The
 * movable port numbers are cached from the Super I/O and must be refreshed whenever its decoding
 * changes. A restart asked for by the EC is carried out after the EC call has returned.
 */
#include "sim/core/machine.h"
#include "sim/core/state_flags.h"

namespace sim {
namespace {

// Fills in a missing chip, because the constructor dereferences config_.chip while building the
// parts.
Config with_chip(const Config& config) {
  Config copy = config;
  if (!copy.chip) copy.chip = default_chip_preset();
  return copy;
}

}  // namespace

// Falls back to the same default chip as with_chip(), so a buffer of this size passes the
// constructor's capacity check.
uint32_t Machine::required_flash_size(const Config& config) {
  return (config.chip ? config.chip : default_chip_preset())->size;
}

Machine::Machine(const Config& config, uint8_t* flash, uint32_t flash_capacity)
    : Machine(config, Faults{}, flash, flash_capacity) {}

// A null or undersized buffer does not stop construction but leaves valid_ false: reads then
// return 0xFF and writes have no effect, though both are still counted. The parts are given
// config_, not the argument, whose chip may be null.
Machine::Machine(const Config& config, const Faults& faults, uint8_t* flash,
                 uint32_t flash_capacity)
    : config_(with_chip(config)),
      faults_(faults),
      valid_(flash != nullptr && flash_capacity >= config_.chip->size),
      spi_(*config_.chip, flash, reporter_, config_, faults_),
      ec_(reporter_, spi_, config_, faults_),
      sio_(reporter_, ec_, config_),
      kbc_(reporter_, config_, faults_) {
  pic_mask_ = config_.pic_mask;
  // Low byte first: an ssid of 0x1234 puts 0x34 at 0x0B and 0x12 at 0x0C.
  aux_[0x0B] = static_cast<uint8_t>(config_.ssid);
  aux_[0x0C] = static_cast<uint8_t>(config_.ssid >> 8);
  bram_[0x10] = config_.fw_h;
  bram_[0x11] = config_.fw_l;
  refresh_decode();
}

// The chip is kept, since the flash buffer was checked against its size at construction. A new
// pic_mask waits for the next power_on().
void Machine::change_settings(const Config& config) {
  const ChipPreset* chip = config_.chip;
  const uint16_t ssid = config_.ssid;
  config_ = config;  // in place: the parts hold references to it
  config_.chip = chip;
  // Rewritten just when the ssid differs, so that another settings change does not overwrite what
  // the host stored in these two bytes.
  if (config_.ssid != ssid) {
    aux_[0x0B] = static_cast<uint8_t>(config_.ssid);
    aux_[0x0C] = static_cast<uint8_t>(config_.ssid >> 8);
  }
  refresh_decode();
}

void Machine::apply_faults_now() {
  if (faults_.stale_byte) ec_.inject_stale(faults_.stale_value);
}

void Machine::refresh_decode() {
  decode_generation_ = sio_.decode_generation();
  const Decode pmc = sio_.decode(kLdnPmc);
  const bool pmc_on = pmc.active && config_.ec_present;
  // Compared before the cached values are replaced. New bases on a channel that stays off raise no
  // event; a new base while it is on, or a switch on or off, does.
  const bool moved =
      pmc_on != pmc_on_ || (pmc_on && (pmc.base0 != pmc_data_ || pmc.base1 != pmc_cmd_));
  pmc_on_ = pmc_on;
  pmc_data_ = pmc.base0;
  pmc_cmd_ = pmc.base1;
  if (moved) reporter_.event(EventKind::kChannelMoved, pmc_on ? 1 : 0, 0, pmc_data_, pmc_cmd_);
  const Decode kbc = sio_.decode(kLdnKbc);
  kbc_on_ = kbc.active && config_.ec_present;
  kbc_data_ = kbc.base0;
  kbc_cmd_ = kbc.base1;
  const Decode bram = sio_.decode(kLdnBram);
  bram_on_ = bram.active && config_.ec_present;
  bram_port_ = bram.base0;
}

uint16_t Machine::ec_data_port() const {
  return sio_.decode(kLdnPmc).base0;
}
uint16_t Machine::ec_command_port() const {
  return sio_.decode(kLdnPmc).base1;
}
bool Machine::ec_channel_active() const {
  return config_.ec_present && sio_.decode(kLdnPmc).active;
}

// Counts the access and tells whether the machine is past answering.
bool Machine::stopped_access(uint16_t port, uint8_t value, bool write) {
  // Counted and timed before the checks, so refused accesses also get a number and cost time.
  reporter_.next_access();
  reporter_.advance_ns(config_.access_ns);
  if (!valid_) return true;
  // With die_after at 100, access 100 is still answered and 101 is the first to fail; 0 turns the
  // fault off.
  if (!dead_ && faults_.die_after && reporter_.access_number() > faults_.die_after) {
    dead_ = 1;
    reporter_.event(EventKind::kDied, 0);
  }
  // Tested before the power state, so a dead machine records no access-after-power-off violation.
  if (dead_) return true;
  if (powered_off_) {
    reporter_.violation(ViolationKind::kAccessAfterPowerOff, port);
    return true;
  }
  (void)value;
  (void)write;
  return false;
}

// Reading the request also clears it, so one command gives one restart. Needed after each EC call
// that may take a byte.
void Machine::after_ec_work() {
  if (ec_.reset_requested()) ec_reset();
}

void Machine::ec_reset() {
  ec_.reset();
  sio_.reset();
  kbc_.reset();
  reporter_.event(EventKind::kEcReset, 0);
  if (config_.config_open_at_reset) reporter_.event(EventKind::kConfigMode, 1);
  // Comes last, because resetting the Super I/O can change which ports are decoded.
  refresh_decode();
}

uint8_t Machine::read(uint16_t port) {
  uint8_t value = 0xFF;
  if (!stopped_access(port, 0, false)) value = read_decoded(port);
  // Reported after the decoding, so events caused by an access reach the reporter before the
  // access itself.
  reporter_.access(port, value, false);
  return value;
}

void Machine::write(uint16_t port, uint8_t value) {
  if (!stopped_access(port, value, true)) write_decoded(port, value);
  reporter_.access(port, value, true);
}

uint8_t Machine::read_decoded(uint16_t port) {
  // Without an EC even the fixed ports below read as 0xFF.
  if (!config_.ec_present) return 0xFF;
  refresh_if_moved();
  if (sio_.present()) {
    if (port == sio_.index_port()) return sio_.read_index();
    if (port == sio_.index_port() + 1) return sio_.read_data();
  }
  if (pmc_on_) {
    if (port == pmc_cmd_) {
      // A status read can make the EC take a waiting 0xFE and so lead to a restart. The value
      // returned is the status from before it.
      const uint8_t value = ec_.read_status();
      after_ec_work();
      return value;
    }
    // Reading data moves answers along but takes no input byte, so no restart can follow.
    if (port == pmc_data_) return ec_.read_data();
  }
  if (kbc_on_) {
    if (port == kbc_cmd_) return kbc_.read_status();
    if (port == kbc_data_) return kbc_.read_data();
  }
  if (bram_on_) {
    if (port == bram_port_) return bram_index_;
    if (port == bram_port_ + 1) return bram_[bram_index_];
  }
  switch (port) {
    case kPortPicMask:
      return pic_mask_;
    case kPortAuxIndex:
      return aux_index_;
    case kPortAuxData:
      return aux_[aux_index_];
    default:
      return 0xFF;  // nobody decodes it: the bus floats
  }
}

void Machine::write_decoded(uint16_t port, uint8_t value) {
  if (!config_.ec_present) return;
  refresh_if_moved();
  if (sio_.present()) {
    if (port == sio_.index_port()) {
      sio_.write_index(value);
      return;
    }
    if (port == sio_.index_port() + 1) {
      sio_.write_data(value);
      // Refreshed at once, so a channel move is reported under the access that caused it and not
      // the next one.
      refresh_if_moved();
      return;
    }
  }
  if (pmc_on_) {
    if (port == pmc_cmd_) {
      ec_.write_command(value);
      after_ec_work();
      return;
    }
    if (port == pmc_data_) {
      ec_.write_data(value);
      after_ec_work();
      return;
    }
  }
  if (kbc_on_) {
    if (port == kbc_cmd_) {
      kbc_.write_command(value);
      return;
    }
    if (port == kbc_data_) {
      kbc_.write_data(value);
      return;
    }
  }
  if (bram_on_) {
    if (port == bram_port_) {
      bram_index_ = value;
      return;
    }
    if (port == bram_port_ + 1) {
      bram_[bram_index_] = value;
      return;
    }
  }
  switch (port) {
    case kPortPicMask:
      pic_mask_ = value;
      reporter_.event(EventKind::kPicMask, value);
      return;
    case kPortAuxIndex:
      aux_index_ = value;
      return;
    case kPortAuxData:
      aux_[aux_index_] = value;
      return;
    case kPortAux302:
      port302_ = value;
      ++port302_writes_;
      reporter_.event(EventKind::kAuxWrite, value, 0, port);
      return;
    case kPortAux303:
      port303_ = value;
      ++port303_writes_;
      reporter_.event(EventKind::kAuxWrite, value, 0, port);
      return;
    default:
      return;
  }
}

void Machine::pause_us(uint64_t microseconds) {
  // Saturates, because the product would wrap for more than UINT64_MAX / 1000 microseconds. Time
  // advances even when the machine is off or dead.
  reporter_.advance_ns(microseconds > UINT64_MAX / 1000u ? UINT64_MAX : microseconds * 1000u);
  if (!valid_ || dead_ || powered_off_ || !config_.ec_present) return;
  // The flash is told of the pause before the EC runs, since the EC may take a byte that it relays
  // to the flash.
  spi_.time_passed();
  ec_.run_idle();
  kbc_.run_idle();
  after_ec_work();
}

void Machine::power_off() {
  if (powered_off_) return;
  powered_off_ = 1;
  reporter_.event(EventKind::kPowerOff, 0);
}

// Does nothing unless the power is off, so a dead machine needs power_off() first. The aux and
// BRAM bytes are not touched and keep their contents.
void Machine::power_on() {
  if (!powered_off_) return;
  powered_off_ = 0;
  reporter_.event(EventKind::kPowerOn, 0);
  if (dead_) {
    // The EC that stopped answering starts again; its death was one event,
    // so the fault that caused it is spent (its count has long passed).
    dead_ = 0;
    faults_.die_after = 0;
  }
  spi_.power_on_reset();
  ec_.reset();
  sio_.reset();
  kbc_.reset();
  pic_mask_ = config_.pic_mask;
  if (config_.config_open_at_reset) reporter_.event(EventKind::kConfigMode, 1);
  apply_faults_now();
  refresh_decode();
}

// Returns the first problem found, starting with the machine's own flags and settings before
// asking each part.
const char* Machine::state_problem() const {
  const StateFlag flags[] = {{powered_off_, "powered_off is neither 0 nor 1"},
                             {dead_, "dead is neither 0 nor 1"}};
  if (const char* problem = first_bad_flag(flags)) return problem;
  if (config_.kbc_pending_count > kMaxKbcPending) {
    return "config.kbc_pending_count is more than the 16 bytes the keyboard controller holds";
  }
  if (const char* problem = spi_.state_problem()) return problem;
  if (const char* problem = ec_.state_problem()) return problem;
  if (const char* problem = sio_.state_problem()) return problem;
  return kbc_.state_problem();
}

}  // namespace sim
