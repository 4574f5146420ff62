#pragma once
// How a simulated notebook is built (Config) and which faults it shows
// (Faults). Both are plain data so that the host side can save and load them.
#include <stdint.h>

#include "sim/core/chip_table.h"

namespace sim {

constexpr uint8_t kMaxKbcPending = 16;
constexpr uint8_t kMaxStuckBits = 8;

struct Config {
  const ChipPreset* chip = nullptr;  // nullptr: default_chip_preset()
  bool ec_present = true;            // false: no EC at all, every port floats (reads 0xFF)
  uint16_t sio_port = 0x2E;          // 0x2E, 0x4E, or 0 for no configuration space
  uint16_t chip_id = 0x8528;         // configuration registers 0x20 (high) / 0x21 (low)
  uint8_t chip_revision = 0x01;      // configuration register 0x22
  uint16_t ssid = 0x1234;            // auxiliary registers 0x0C (high) / 0x0B (low)
  bool config_open_at_reset = true;  // false: the entry key is needed first
  // Status reads after a host write before the EC takes the byte (IBF clears).
  uint8_t ibf_reads = 2;
  // Further status reads after the EC took a byte before its answer shows (OBF).
  uint8_t obf_reads = 1;
  uint32_t access_ns = 1000;  // modelled cost of one port access
  // Status-register reads that see the busy bit after every program, erase
  // or status write, however short its modelled time (a pause that outlasts
  // the operation's time ends it without reads).
  uint8_t min_busy_reads = 1;
  // Programs, erases and status writes take no modelled time (tests that
  // compare a whole run's wire traffic want a flash that is ready at once).
  bool instant_flash = false;
  // What the non-volatile cells of flash status register 1 hold when the
  // machine is made; volatile bits power up as the chip's row says.
  uint8_t initial_status = 0x00;
  uint16_t bram_base = 0x0072;  // I/O base of logical device 0x10 (index; data is base + 1)
  uint8_t fw_h = 0x04;          // BRAM register 0x10
  uint8_t fw_l = 0x41;          // BRAM register 0x11
  uint8_t ec_version[8] = {'E', 'C', '0', '1', '.', '0', '4', 'A'};  // EC space 0xD8-0xDF
  uint8_t ec_space_0 = 0x01;                                         // EC space bytes 0 and 1
  uint8_t ec_space_1 = 0x04;
  uint8_t pic_mask = 0xB8;                   // port 0x21 at power-on
  uint8_t kbc_pending[kMaxKbcPending] = {};  // bytes waiting on port 0x60 at power-on
  uint8_t kbc_pending_count = 0;
  // EC chip identifiers whose EC refuses flash mode until EC_CMD_FLASH_PREP
  // or EC_CMD_FLASH_PREP_E came first.
  bool prep_required = false;

  // The saved machine's name of each field (machine.json "config"; the chip
  // is saved as its preset's name). A field added later is absent from the
  // machines saved before it and keeps its default there.
  template <class V>
  void visit(V& v) {
    v("ec_present", ec_present);
    v("sio_port", sio_port);
    v("chip_id", chip_id);
    v("chip_revision", chip_revision);
    v("ssid", ssid);
    v("config_open_at_reset", config_open_at_reset);
    v("ibf_reads", ibf_reads);
    v("obf_reads", obf_reads);
    v("access_ns", access_ns);
    v("min_busy_reads", min_busy_reads);
    v("initial_status", initial_status);
    v("bram_base", bram_base);
    v("fw_h", fw_h);
    v("fw_l", fw_l);
    v("ec_version", ec_version);
    v("ec_space_0", ec_space_0);
    v("ec_space_1", ec_space_1);
    v("pic_mask", pic_mask);
    v("kbc_pending", kbc_pending);
    v("kbc_pending_count", kbc_pending_count);
    v("prep_required", prep_required);
  }
};

enum class AckFault : uint8_t {
  kNone = 0,
  kMissing = 1,  // EC_CMD_ENTER_FLASH is taken but never answered; no flash mode
  kWrong = 2,    // answered with `wrong_ack` instead; no flash mode
};

struct StuckBits {
  uint32_t address;
  uint8_t mask;           // bits concerned
  bool will_not_program;  // true: these bits stay 1; false: they stay 0 (will not erase)
};

struct Faults {
  bool ec_silent = false;  // the EC never takes a byte (IBF stays set), never answers
  AckFault ack = AckFault::kNone;
  uint8_t wrong_ack = 0x55;
  uint8_t ack_noise = 0;  // bytes offered before EC_FLASH_ACK (value noise_byte)
  uint8_t noise_byte = 0xA5;
  // EC_FLASH_ACK shows on OBF only after this many further status reads.
  uint32_t ack_delay_reads = 0;
  // EC_CMD_FLASH_BEGIN stays in the input buffer (IBF set) for this many
  // status reads before the EC takes it: the EC is still busy with the
  // flash mode it has just acknowledged.
  uint32_t begin_take_reads = 0;
  bool stuck_busy = false;  // flash status bit 0 never clears
  StuckBits stuck[kMaxStuckBits] = {};
  uint8_t stuck_count = 0;
  bool stale_byte = false;  // a byte waits on the EC data port at power-on and EC reset
  uint8_t stale_value = 0x5A;
  // The machine stops answering after this many accesses (0: never); once:
  // a power cycle brings it back and the fault is spent.
  uint64_t die_after = 0;
  // The host program dies after this many accesses (0: never): the machine
  // is saved as it stands and the program killed, as a crash of the host
  // would leave a real notebook. The host side of the simulator acts on it.
  uint64_t host_dies_after = 0;

  // The saved machine's name of each field (machine.json "faults"), as
  // Config's; the loader checks `ack` and `stuck_count` against their range.
  template <class V>
  void visit(V& v) {
    v("ec_silent", ec_silent);
    uint8_t ack_value = static_cast<uint8_t>(ack);
    v("ack", ack_value);
    ack = static_cast<AckFault>(ack_value);
    v("wrong_ack", wrong_ack);
    v("ack_noise", ack_noise);
    v("noise_byte", noise_byte);
    v("stuck_busy", stuck_busy);
    // Saved as three lists, one per member of the entries.
    uint32_t addresses[kMaxStuckBits];
    uint8_t masks[kMaxStuckBits];
    uint8_t programs[kMaxStuckBits];
    for (uint8_t i = 0; i < kMaxStuckBits; ++i) {
      addresses[i] = stuck[i].address;
      masks[i] = stuck[i].mask;
      programs[i] = stuck[i].will_not_program ? 1 : 0;
    }
    v("stuck_address", addresses);
    v("stuck_mask", masks);
    v("stuck_will_not_program", programs);
    for (uint8_t i = 0; i < kMaxStuckBits; ++i) {
      stuck[i] = StuckBits{addresses[i], masks[i], programs[i] != 0};
    }
    v("stuck_count", stuck_count);
    v("stale_byte", stale_byte);
    v("stale_value", stale_value);
    v("die_after", die_after);
    v("host_dies_after", host_dies_after);
  }

  // How `ecsim show` names each fault that is set, in this order: a flag by
  // its name, a value as name=value (`out.hex` in hexadecimal with at least
  // `digits` digits, `out.decimal`), a pair as name=first:second.
  template <class Out>
  void describe(Out& out) const {
    if (ec_silent) out.flag("ec_silent");
    if (ack == AckFault::kMissing) out.word("ack", "missing");
    if (ack == AckFault::kWrong) out.word_hex("ack", "wrong", wrong_ack, 2);
    if (ack_noise) out.decimal("ack_noise", ack_noise);
    if (stuck_busy) out.flag("stuck_busy");
    for (uint8_t i = 0; i < stuck_count && i < kMaxStuckBits; ++i) {
      out.hex_pair(stuck[i].will_not_program ? "stuck_program" : "stuck_erase", stuck[i].address,
                   stuck[i].mask, 2);
    }
    if (stale_byte) out.hex("stale_byte", stale_value, 2);
    if (die_after) out.decimal("die_after", die_after);
    if (host_dies_after) out.decimal("host_dies_after", host_dies_after);
  }
};

}  // namespace sim
