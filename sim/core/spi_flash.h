#pragma once
// One SPI NOR flash chip on the EC's SPI bus, byte by byte as the wire sees
// it: chip select, then bytes clocked in and out. What the chip does with an
// opcode is decided by its ChipPreset row.
#include <stdint.h>

#include "sim/core/chip_table.h"
#include "sim/core/machine_config.h"
#include "sim/core/reporter.h"

namespace sim {

// Who clocks a byte: a follow-mode write (host sends), a follow-mode read
// (host receives) or the indirect window (a plain exchange, both at once).
enum class SpiDir : uint8_t { kWrite, kRead, kExchange };

class SpiFlash {
 public:
  SpiFlash(const ChipPreset& chip, uint8_t* memory, Reporter& reporter, const Config& config,
           const Faults& faults);

  void select();
  // Ends the transaction; a program, erase or status write starts here.
  void deselect(uint8_t note = 0);
  bool selected() const { return selected_; }
  uint8_t transfer(uint8_t mosi, SpiDir dir);

  const ChipPreset& chip() const { return chip_; }
  uint8_t* memory() { return memory_; }
  const uint8_t* memory() const { return memory_; }
  uint32_t size() const { return chip_.size; }
  // Status register 1 as a read would show it now, without counting as a read.
  uint8_t peek_status() const;
  uint8_t status2() const { return status2_; }
  bool busy() const;
  // Modelled time passed with no access: an operation whose time is over
  // needs no more status reads to finish.
  void time_passed();
  bool aai_active() const { return aai_opcode_ != 0; }
  bool asleep() const { return asleep_; }
  bool protected_address(uint32_t address) const;
  // Power comes back: the volatile status bits take their power-up values,
  // the non-volatile ones what was last written to them for good.
  void power_on_reset();
  // Takes the lasting status cells of another copy of the same chip, as they
  // would be after a power cycle: a reset of the machine keeps what the
  // flash chip itself keeps.
  void take_lasting_status(const SpiFlash& other);
  // Null when the saved state is one this flash can be in, else what is wrong.
  const char* state_problem() const;

  template <class V>
  void visit(V& v) {
    v("status", status_);
    v("status2", status2_);
    v("nv_status", nv_status_);
    v("nv_status2", nv_status2_);
    v("armed", armed_);
    v("asleep", asleep_);
    v("wel_clears_when_ready", wel_clears_when_ready_);
    v("busy_until_ns", busy_until_ns_);
    v("busy_reads_left", busy_reads_left_);
    v("aai_opcode", aai_opcode_);
    v("aai_address", aai_address_);
    // The transaction in progress, so that a machine saved mid-transaction
    // goes on where it stood.
    uint8_t phase = static_cast<uint8_t>(phase_);
    uint8_t kind = static_cast<uint8_t>(kind_);
    v("selected", selected_);
    v("phase", phase);
    v("kind", kind);
    // Kept as loaded: state_problem() refuses values outside the enums.
    phase_ = static_cast<Phase>(phase);
    kind_ = static_cast<Kind>(kind);
    v("opcode", opcode_);
    v("armed_before", armed_before_);
    v("input_needed", input_needed_);
    v("input_count", input_count_);
    v("address", address_);
    v("data_count", data_count_);
    v("out_index", out_index_);
    v("continuation", continuation_);
    v("log_address", log_address_);
    v("address_valid", address_valid_);
    v("data", data_);
    v("written", written_);
  }

 private:
  enum class Phase : uint8_t { kOpcode, kInput, kData, kIgnored };
  // What the bytes after the address phase are: none, sent by the flash, or taken by it.
  enum class Kind : uint8_t { kNoData, kOutput, kInputData };
  // What an opcode makes of the transaction on this chip: false when the
  // chip does not take it; else the kind of data phase and the address and
  // dummy bytes before it (`continuation`: an auto-increment cycle that
  // goes on without an address).
  bool opcode_shape(uint8_t opcode, bool continuation, Kind* kind, uint8_t* input) const;
  bool busy_now();
  uint8_t read_status();
  void start_busy(uint32_t time_us);
  uint8_t output_byte();
  void take_data(uint8_t value);
  void commit(uint8_t note);
  void program_byte(uint32_t address, uint8_t value);
  void erase_range(uint32_t start, uint32_t length);
  void begin_opcode(uint8_t opcode);
  void ignore();
  bool protected_range(uint32_t* low, uint32_t* high) const;
  bool overlaps_protection(uint32_t start, uint32_t length) const;
  bool status_write_enabled(bool volatile_write) const;
  void commit_erase(const EraseUnit& unit, uint8_t* note);
  void commit_program(uint8_t* note);
  void commit_aai(uint8_t* note);
  void commit_status_write(uint8_t* note);
  const EraseUnit* erase_unit(uint8_t opcode) const;
  void log(uint8_t note);

  const ChipPreset& chip_;
  uint8_t* memory_;
  Reporter& reporter_;
  const Config& config_;
  const Faults& faults_;

  // Persistent chip state.
  uint8_t status_ = 0;  // WEL and protection bits as they act now; BUSY is computed
  uint8_t status2_ = 0;
  uint8_t nv_status_ = 0;   // what the non-volatile cells of register 1 hold
  uint8_t nv_status2_ = 0;  // and of register 2
  uint8_t armed_ = 0;       // 0x50 or 0x06 when that was the last command, else 0
  bool asleep_ = false;     // deep power-down: only 0xAB is heard
  bool wel_clears_when_ready_ = false;
  uint64_t busy_until_ns_ = 0;
  uint8_t busy_reads_left_ = 0;
  uint8_t aai_opcode_ = 0;
  uint32_t aai_address_ = 0;

  // The transaction in progress.
  bool selected_ = false;
  Phase phase_ = Phase::kOpcode;
  Kind kind_ = Kind::kNoData;
  uint32_t log_address_ = 0;
  bool address_valid_ = false;
  uint8_t opcode_ = 0;
  uint8_t armed_before_ = 0;  // what armed_ was when this command began
  uint8_t input_needed_ = 0;  // address and dummy bytes still expected
  uint8_t input_count_ = 0;   // address and dummy bytes received
  uint32_t address_ = 0;
  uint32_t data_count_ = 0;  // data bytes written or read
  uint32_t out_index_ = 0;
  bool continuation_ = false;  // an auto-increment cycle without address
  uint8_t data_[256] = {};     // page buffer / status bytes / AAI bytes
  uint8_t written_[32] = {};   // which page-buffer bytes hold data (bit per byte)
};

}  // namespace sim
