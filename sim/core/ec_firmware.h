#pragma once
// The EC as the host sees it on its power-management channel: the status
// byte with OBF/IBF, a firmware that takes each byte after a number of
// status reads, the normal-mode commands, flash mode with the follow-mode
// relay to the SPI flash, the ACPI EC space, and the EC registers behind
// the Super I/O indirect access (the indirect memory window).
#include <stdint.h>

#include "sim/core/machine_config.h"
#include "sim/core/reporter.h"
#include "sim/core/spi_flash.h"

namespace sim {

constexpr uint8_t kObf = 0x01;
constexpr uint8_t kIbf = 0x02;
constexpr uint8_t kCmdFlag = 0x08;  // last byte written went to the command port

constexpr uint32_t kSpiWindowEnd = 0x0FFFFEFF;
constexpr uint32_t kSpiWindowXfer = 0x0FFFFDFF;

class EcFirmware {
 public:
  EcFirmware(Reporter& reporter, SpiFlash& flash, const Config& config, const Faults& faults);

  // The channel ports (wherever the Super I/O decodes them).
  uint8_t read_status();
  uint8_t read_data();
  void write_command(uint8_t value);
  void write_data(uint8_t value);
  // Modelled time passed with no access: the EC catches up.
  void run_idle();

  // EC registers reached through IND_EC_ADDR_HI/LO and IND_EC_DATA.
  uint8_t read_register(uint16_t address);
  void write_register(uint16_t address, uint8_t value);

  // EC restart: flash mode left, channel buffers emptied.
  void reset();
  // A byte left in the output buffer (the stale-byte fault).
  void inject_stale(uint8_t value);

  bool flash_mode() const { return flash_mode_ != 0; }
  FlashOutcome outcome() const { return static_cast<FlashOutcome>(outcome_); }
  uint32_t resets() const { return resets_; }
  bool reset_requested() {
    bool r = reset_pending_;
    reset_pending_ = false;
    return r;
  }
  uint8_t* ec_space() { return space_; }
  const uint8_t* ec_space() const { return space_; }
  uint8_t peek_status() const;
  bool output_full() const { return obf_; }
  bool input_full() const { return ibf_; }
  // Null when the saved state is one the EC can be in, else what is wrong.
  const char* state_problem() const;

  template <class V>
  void visit(V& v) {
    v("flash_mode", flash_mode_);
    v("outcome", outcome_);
    v("resets", resets_);
    v("prep", prep_);
    v("began", began_);
    v("ibf", ibf_);
    v("in_byte", in_byte_);
    v("in_is_command", in_is_command_);
    v("take_reads_left", take_reads_left_);
    v("obf", obf_);
    v("out_byte", out_byte_);
    v("out_requested", out_requested_);
    v("queue", queue_);
    v("queue_requested", queue_requested_);
    v("queue_count", queue_count_);
    v("offer_reads_left", offer_reads_left_);
    v("ack_delay_left", ack_delay_left_);
    v("last_was_command", last_was_command_);
    v("pending_operand", pending_operand_);
    v("acpi_state", acpi_state_);
    v("acpi_address", acpi_address_);
    v("window", window_);
    v("xfer_latch", xfer_latch_);
    v("ec_space", space_);
  }

 private:
  void write_input(uint8_t value, uint8_t is_command);
  void take();
  void command(uint8_t value);
  void flash_command(uint8_t value);
  void normal_command(uint8_t value);
  void data(uint8_t value);
  void offer(uint8_t value, bool requested);
  void check_answer_read();
  void pop_output();
  void clear_channel();
  void advance_output();
  void enter_flash_mode();
  void leave_flash_mode();
  uint32_t window_address() const;

  Reporter& reporter_;
  SpiFlash& flash_;
  const Config& config_;
  const Faults& faults_;

  uint8_t flash_mode_ = 0;
  uint8_t outcome_ = 0;
  uint32_t resets_ = 0;
  uint8_t prep_ = 0;  // last preparatory command seen since reset (0xDD/0xDE) or 0
  uint8_t began_ = 0;
  bool reset_pending_ = false;

  // Input buffer (host to EC).
  uint8_t ibf_ = 0;
  uint8_t in_byte_ = 0;
  uint8_t in_is_command_ = 0;
  uint32_t take_reads_left_ = 0;
  // Output buffer (EC to host) and the answers queued behind it.
  uint8_t obf_ = 0;
  uint8_t out_byte_ = 0;
  uint8_t out_requested_ = 0;  // 1 when the byte answers a host request
  uint8_t queue_[32] = {};
  uint8_t queue_requested_[32] = {};
  uint8_t queue_count_ = 0;
  uint8_t offer_reads_left_ = 0;
  uint32_t ack_delay_left_ = 0;  // status reads before a delayed EC_FLASH_ACK shows
  uint8_t last_was_command_ = 0;

  uint8_t pending_operand_ = 0;  // 0x02 or 0x03 waiting for its operand
  uint8_t acpi_state_ = 0;       // 0 idle, 1 read address, 2 write address, 3 write data
  uint8_t acpi_address_ = 0;
  uint8_t window_[4] = {};     // EC_IND_ADDR0..3
  uint8_t xfer_latch_ = 0xFF;  // byte received by the last window exchange
  uint8_t space_[256] = {};    // ACPI EC space
};

}  // namespace sim
