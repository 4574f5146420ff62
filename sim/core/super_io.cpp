/*
 * Models an index and data port pair that stays closed until a four-byte key arrives at the index
 * port. Once open, an index write selects a register and data accesses go through read_register()
 * and write_register(), which handle the special registers and otherwise use the global array or
 * the block of the logical device selected in register 0x07. A second index and data pair inside
 * this space reaches the EC's own registers. Changes to activate or base registers bump a
 * generation count, so users of decode() can tell that its answers may have moved.
 */
#include "sim/core/super_io.h"

namespace sim {
namespace {

constexpr uint8_t kRegConfigControl = 0x02;
constexpr uint8_t kRegLdn = 0x07;
constexpr uint8_t kRegChipIdHigh = 0x20;
constexpr uint8_t kRegChipIdLow = 0x21;
constexpr uint8_t kRegRevision = 0x22;
constexpr uint8_t kRegIndIndex = 0x2E;
constexpr uint8_t kRegIndData = 0x2F;
constexpr uint8_t kRegActivate = 0x30;
constexpr uint8_t kDeviceRegs = 0xD0;  // registers 0x30-0xFF of one logical device

constexpr uint8_t kIndAddrLo = 0x10;
constexpr uint8_t kIndAddrHi = 0x11;
constexpr uint8_t kIndData = 0x12;

// The entry key written to the index port; its last byte differs by port.
constexpr uint8_t kKeyHead[3] = {0x87, 0x01, 0x55};
constexpr uint8_t kKeyLast2e = 0x55;
constexpr uint8_t kKeyLast4e = 0xAA;

}  // namespace

SuperIo::SuperIo(Reporter& reporter, EcFirmware& ec, const Config& config)
    : reporter_(reporter), ec_(ec), config_(config) {
  reset();
}

// Clears everything first and then fills in the identifiers and the three devices that start
// active; other devices stay inactive with bases of 0. The count is bumped at the end because the
// decodes may differ from before.
void SuperIo::reset() {
  open_ = config_.config_open_at_reset ? 1 : 0;
  key_progress_ = 0;
  index_ = 0;
  for (uint8_t& r : global_) r = 0;
  for (uint8_t& r : devices_) r = 0;
  ind_index_ = 0;
  ind_addr_lo_ = 0;
  ind_addr_hi_ = 0;
  // The 16-bit id is split high byte first: 0x1234 reads as 0x12 at register 0x20 and 0x34 at
  // 0x21.
  global_[kRegChipIdHigh] = static_cast<uint8_t>(config_.chip_id >> 8);
  global_[kRegChipIdLow] = static_cast<uint8_t>(config_.chip_id);
  global_[kRegRevision] = config_.chip_revision;
  struct Default {
    uint8_t ldn;
    uint16_t base0;
    uint16_t base1;
  };
  const Default defaults[] = {
      {kLdnKbc, 0x0060, 0x0064},
      {kLdnBram, config_.bram_base, static_cast<uint16_t>(config_.bram_base + 2)},
      {kLdnPmc, 0x0062, 0x0066},
  };
  for (const Default& d : defaults) {
    uint8_t* regs = &devices_[d.ldn * kDeviceRegs];
    // Offsets are written as register minus 0x30 because a device's block starts at register 0x30.
    // Bases are stored high byte first, so 0x0064 becomes 0x00 in 0x62 and 0x64 in 0x63.
    regs[0x30 - 0x30] = 0x01;
    regs[0x60 - 0x30] = static_cast<uint8_t>(d.base0 >> 8);
    regs[0x61 - 0x30] = static_cast<uint8_t>(d.base0);
    regs[0x62 - 0x30] = static_cast<uint8_t>(d.base1 >> 8);
    regs[0x63 - 0x30] = static_cast<uint8_t>(d.base1);
  }
  ++generation_;
}

// Does no range check of its own: ldn must be below kLdnCount, or the pointer leaves the array.
Decode SuperIo::decode(uint8_t ldn) const {
  const uint8_t* regs = &devices_[ldn * kDeviceRegs];
  return Decode{(regs[0] & 0x01) != 0,
                static_cast<uint16_t>((regs[0x60 - 0x30] << 8) | regs[0x61 - 0x30]),
                static_cast<uint16_t>((regs[0x62 - 0x30] << 8) | regs[0x63 - 0x30])};
}

// Registers below 0x30 are shared, so ldn is ignored for them. Above that, device 0x11 register
// 0x60 lies at 0x11 * 0xD0 + 0x30 = 0xE00 in the flat array.
uint8_t SuperIo::reg(uint8_t ldn, uint8_t r) const {
  if (r < kRegActivate) return global_[r];
  if (ldn >= kLdnCount) return 0x00;
  return devices_[ldn * kDeviceRegs + (r - kRegActivate)];
}

uint8_t SuperIo::read_index() {
  return open_ ? index_ : 0xFF;
}

uint8_t SuperIo::read_data() {
  return open_ ? read_register(index_) : 0xFF;
}

// While closed, each byte is a step of the key; while open, the same port only sets the index.
void SuperIo::write_index(uint8_t value) {
  if (open_) {
    index_ = value;
    return;
  }
  // The first three key bytes are the same for both ports; the fourth is 0xAA for a pair at 0x4E
  // and 0x55 otherwise.
  const uint8_t last = config_.sio_port == 0x4E ? kKeyLast4e : kKeyLast2e;
  const uint8_t expected = key_progress_ < 3 ? kKeyHead[key_progress_] : last;
  if (value == expected) {
    if (++key_progress_ == 4) {
      open_ = 1;
      key_progress_ = 0;
      reporter_.event(EventKind::kConfigMode, 1);
    }
  } else {
    // A wrong byte may itself begin a new key: after 0x87, 0x01, a second 0x87 leaves the progress
    // at 1, not 0.
    key_progress_ = value == kKeyHead[0] ? 1 : 0;
  }
}

void SuperIo::write_data(uint8_t value) {
  if (open_) write_register(index_, value);
}

uint8_t SuperIo::read_register(uint8_t r) {
  switch (r) {
    case kRegConfigControl:
      return 0x00;
    case kRegIndData:
      if (ind_index_ == kIndAddrLo) return ind_addr_lo_;
      if (ind_index_ == kIndAddrHi) return ind_addr_hi_;
      if (ind_index_ == kIndData) {
        // The two address bytes must be set beforehand through 0x10 and 0x11: high 0x20 and low
        // 0x05 reach EC register 0x2005. The address does not advance after an access.
        return ec_.read_register(static_cast<uint16_t>((ind_addr_hi_ << 8) | ind_addr_lo_));
      }
      return 0x00;
    case kRegIndIndex:
      return ind_index_;
    default:
      return reg(global_[kRegLdn], r);
  }
}

void SuperIo::write_register(uint8_t r, uint8_t value) {
  switch (r) {
    case kRegConfigControl:
      if (value & 0x02) {  // back to wait-for-key: the pair reads 0xFF until the key
        open_ = 0;
        key_progress_ = 0;
        reporter_.event(EventKind::kConfigMode, 0);
      }
      return;
    case kRegChipIdHigh:
    case kRegChipIdLow:
    case kRegRevision:
      return;  // read-only
    case kRegIndIndex:
      ind_index_ = value;
      return;
    case kRegIndData:
      if (ind_index_ == kIndAddrLo) {
        ind_addr_lo_ = value;
      } else if (ind_index_ == kIndAddrHi) {
        ind_addr_hi_ = value;
      } else if (ind_index_ == kIndData) {
        ec_.write_register(static_cast<uint16_t>((ind_addr_hi_ << 8) | ind_addr_lo_), value);
      }
      return;
    default:
      break;
  }
  if (r < kRegActivate) {
    global_[r] = value;
    return;
  }
  const uint8_t ldn = global_[kRegLdn];
  if (ldn >= kLdnCount) return;
  devices_[ldn * kDeviceRegs + (r - kRegActivate)] = value;
  // Limited to the registers decode() reads. The count goes up even when the value written equals
  // the old one.
  if (r == kRegActivate || (r >= 0x60 && r <= 0x63)) ++generation_;
}

const char* SuperIo::state_problem() const {
  if (open_ > 1) return "superio.open is neither 0 nor 1";
  if (key_progress_ > 3) return "superio.key_progress is past the four bytes of the entry key";
  if (open_ && key_progress_ != 0) {
    return "superio.key_progress is set while the configuration space is open";
  }
  return nullptr;
}

}  // namespace sim
