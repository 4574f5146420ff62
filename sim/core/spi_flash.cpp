/*
 * Models a serial NOR flash at its bus: select() opens a transaction, transfer() moves one byte
 * each way, deselect() closes it. The first byte goes through begin_opcode, which decides whether
 * the chip listens and what must follow. Read data is produced byte by byte, while writes, erases
 * and latch changes take effect in commit() at deselect. The write-enable latch, armed opcode,
 * auto-increment mode, sleep and busy time outlive a transaction and decide what the next one may
 * do. Protocol mistakes go to the shared Reporter, whose clock also times the busy periods.
 */
#include "sim/core/spi_flash.h"

namespace sim {
namespace {

constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kWel = 0x02;

constexpr uint8_t kOpWrsr = 0x01;
constexpr uint8_t kOpPp = 0x02;
constexpr uint8_t kOpRead = 0x03;
constexpr uint8_t kOpWrdi = 0x04;
constexpr uint8_t kOpRdsr = 0x05;
constexpr uint8_t kOpWren = 0x06;
constexpr uint8_t kOpFastRead = 0x0B;
constexpr uint8_t kOpWrsr2 = 0x31;
constexpr uint8_t kOpRdsr2 = 0x35;
constexpr uint8_t kOpEwsr = 0x50;
constexpr uint8_t kOpRems = 0x90;
constexpr uint8_t kOpDeepPowerDown = 0xB9;
constexpr uint8_t kOpRes = 0xAB;
constexpr uint8_t kOpRdid = 0x9F;
constexpr uint8_t kOpAaiWord = 0xAD;
constexpr uint8_t kOpAaiByte = 0xAF;

// Gives the shift that brings the lowest set bit to bit 0: 0x1C gives 2. A zero mask gives 0;
// without the test for it the loop would not end.
uint32_t lowest_bit_shift(uint8_t mask) {
  uint32_t shift = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

uint32_t min32(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

// Takes the bits under mask from value and the others from old: old 0x42, value 0x1C and mask 0x3C
// give 0x42 | 0x1C = 0x5E.
uint8_t merge(uint8_t old, uint8_t value, uint8_t mask) {
  return static_cast<uint8_t>((old & ~mask) | (value & mask));
}

}  // namespace

SpiFlash::SpiFlash(const ChipPreset& chip, uint8_t* memory, Reporter& reporter,
                   const Config& config, const Faults& faults)
    : chip_(chip), memory_(memory), reporter_(reporter), config_(config), faults_(faults) {
  // Bits the chip cannot write or does not keep are masked off, so a configured value cannot put
  // them into the stored cells.
  nv_status_ = config_.initial_status & chip_.status_writable & chip_.status_nonvolatile;
  nv_status2_ = 0;
  power_on_reset();
}

// status_ and status2_ are the working copies, nv_status_ and nv_status2_ the cells that survive.
// The working copies are rebuilt from the cells, and an open transaction is dropped without a
// commit.
void SpiFlash::power_on_reset() {
  const uint8_t volatile_bits =
      chip_.status_writable & static_cast<uint8_t>(~chip_.status_nonvolatile);
  status_ = static_cast<uint8_t>((nv_status_ & chip_.status_nonvolatile) |
                                 (chip_.status_power_up & volatile_bits));
  status2_ = nv_status2_;
  // Must follow the rebuild of status_, because the protect bit that lets the lock survive is read
  // from there.
  if ((status2_ & chip_.status2_lock) && !(status_ & chip_.status_protect_bit)) {
    // The lock without SRP0 lasts only until power goes: it is gone now.
    status2_ &= static_cast<uint8_t>(~chip_.status2_lock);
    nv_status2_ = status2_;
  }
  armed_ = 0;
  armed_before_ = 0;
  asleep_ = false;
  wel_clears_when_ready_ = false;
  busy_until_ns_ = 0;
  busy_reads_left_ = 0;
  aai_opcode_ = 0;
  aai_address_ = 0;
  selected_ = false;
  phase_ = Phase::kOpcode;
}

// Only the stored cells are copied; the reset then derives the working registers from them. A
// transaction or operation in progress on this object is lost.
void SpiFlash::take_lasting_status(const SpiFlash& other) {
  nv_status_ = other.nv_status_;
  nv_status2_ = other.nv_status2_;
  power_on_reset();
}

// Three independent causes: the fault, the modelled time and the status reads still owed. An
// operation without modelled time can therefore still show as busy.
bool SpiFlash::busy() const {
  return faults_.stuck_busy || reporter_.now_ns() < busy_until_ns_ || busy_reads_left_ > 0;
}

// Cancels the reads still owed once the operation's time is over, so a long enough pause ends it
// unseen. Before that moment it changes nothing.
void SpiFlash::time_passed() {
  if (reporter_.now_ns() >= busy_until_ns_) busy_reads_left_ = 0;
}

// Unlike busy(), this also settles the end of an operation. The latch is cleared only when this is
// called, so begin_opcode has to call it before a new write enable commits; otherwise the old
// operation's pending clear would wipe the new latch.
bool SpiFlash::busy_now() {
  if (busy()) return true;
  if (wel_clears_when_ready_) {
    // The latch clears when the program, erase or status write completes.
    status_ &= static_cast<uint8_t>(~kWel);
    wel_clears_when_ready_ = false;
  }
  return false;
}

// Gives what a status read would return, but without counting down busy_reads_left_ or clearing
// the latch, so looking does not change the state.
uint8_t SpiFlash::peek_status() const {
  const bool b = busy();
  uint8_t value = status_ & static_cast<uint8_t>(~kBusy);
  if (!b && wel_clears_when_ready_) value &= static_cast<uint8_t>(~kWel);
  if (b) value |= kBusy;
  if (aai_opcode_) value |= chip_.aai_status_bit;
  return value;
}

// busy_now() runs first so that the busy bit and the latch fall in the same read. The count drops
// after the value is made: with one read owed and no time left, the first read shows busy and the
// second ready.
uint8_t SpiFlash::read_status() {
  const bool b = busy_now();
  uint8_t value = (status_ & static_cast<uint8_t>(~kBusy)) | (b ? kBusy : 0);
  if (aai_opcode_) value |= chip_.aai_status_bit;
  if (busy_reads_left_ > 0) --busy_reads_left_;
  return value;
}

// instant_flash takes away the time but not the reads owed. The latch is marked to clear at the
// end; commit_aai takes that mark back after its call.
void SpiFlash::start_busy(uint32_t time_us) {
  if (config_.instant_flash) time_us = 0;
  // Widened before the multiplication: 5,000,000 us are 5,000,000,000 ns, more than 32 bits hold.
  busy_until_ns_ = reporter_.now_ns() + static_cast<uint64_t>(time_us) * 1000u;
  busy_reads_left_ = config_.min_busy_reads;
  wel_clears_when_ready_ = true;
}

// Gives the range chosen by the block-protect bits, with high just past its end. When they choose
// nothing it returns false and leaves both outputs untouched. The complement bit is left to
// overlaps_protection.
bool SpiFlash::protected_range(uint32_t* low, uint32_t* high) const {
  const uint32_t size = chip_.size;
  uint32_t length = 0;
  bool bottom = false;
  if (chip_.protect == ProtectScheme::kSectorTopBottom) {
    const uint32_t bp = (status_ >> 2) & 7u;
    if (bp == 0) return false;
    if (bp == 7) {
      length = size;
    } else if (status_ & 0x40) {
      // Sector steps double from 4 KiB: bp 3 gives 4 KiB << 2 = 16 KiB. bp 5 would give 64 KiB and
      // is held at 32 KiB.
      length = min32(32u * 1024u, (4u * 1024u) << (bp - 1));
    } else {
      length = min32(size, chip_.protect_unit << (bp - 1));
    }
    bottom = (status_ & 0x20) != 0;
  } else {
    // The field is moved down to count from 0: bp_mask 0x1C with status 0x08 gives bp 2 and all 7,
    // so the top 2 * protect_unit bytes are protected. A field of all ones covers the whole chip.
    const uint32_t shift = lowest_bit_shift(chip_.bp_mask);
    const uint32_t bp = (status_ & chip_.bp_mask) >> shift;
    const uint32_t all = static_cast<uint32_t>(chip_.bp_mask) >> shift;
    if (bp == 0) return false;
    length = bp == all ? size : min32(size, chip_.protect_unit << (bp - 1));
  }
  *low = bottom ? 0 : size - length;
  *high = bottom ? length : size;
  return true;
}

bool SpiFlash::protected_address(uint32_t address) const {
  return overlaps_protection(address & (chip_.size - 1), 1);
}

// Ends are exclusive, so ranges that only touch do not overlap. With the complement bit, reaching
// outside the range is enough: for a range of 0 to 0x10000, start 0xF000 and length 0x2000 end at
// 0x11000 and count as protected.
bool SpiFlash::overlaps_protection(uint32_t start, uint32_t length) const {
  uint32_t low = 0;
  uint32_t high = 0;
  const bool any = protected_range(&low, &high);
  if (!(status2_ & chip_.status2_complement)) return any && start < high && start + length > low;
  // Complement protect: everything outside the range is protected.
  if (!any) return true;
  return start < low || start + length > high;
}

const EraseUnit* SpiFlash::erase_unit(uint8_t opcode) const {
  for (const EraseUnit& unit : chip_.erase) {
    // The end marker is tested before the match, so opcode 0 finds nothing instead of an empty
    // row.
    if (unit.opcode == 0) break;
    if (unit.opcode == opcode) return &unit;
  }
  return nullptr;
}

// Clears what belongs to one transaction and leaves the state that carries over between them.
// data_ keeps old bytes; written_ and data_count_ tell which ones count.
void SpiFlash::select() {
  selected_ = true;
  phase_ = Phase::kOpcode;
  opcode_ = 0;
  input_needed_ = 0;
  input_count_ = 0;
  address_ = 0;
  data_count_ = 0;
  out_index_ = 0;
  continuation_ = false;
  address_valid_ = false;
  log_address_ = 0;
  for (uint8_t& bits : written_) bits = 0;
}

void SpiFlash::deselect(uint8_t note) {
  // A repeated deselect stops here, so a transaction is committed and logged at most once.
  if (!selected_) return;
  selected_ = false;
  commit(note);
}

void SpiFlash::ignore() {
  phase_ = Phase::kIgnored;
}

// Tells whether this chip takes the opcode, how many input bytes come before the data, and which
// way the data goes. The outputs can be filled in even when the answer is false, so test the
// result first. state_problem uses the same table to check a loaded transaction.
bool SpiFlash::opcode_shape(uint8_t opcode, bool continuation, Kind* kind, uint8_t* input) const {
  *kind = Kind::kNoData;
  *input = 0;
  switch (opcode) {
    case kOpWren:
    case kOpWrdi:
      return true;
    case kOpEwsr:
      return chip_.status_enable != StatusWriteEnable::kLatch || chip_.volatile_enable;
    case kOpDeepPowerDown:
      return chip_.deep_power_down;
    case kOpRdsr:
    case kOpRdid:
      *kind = Kind::kOutput;
      return true;
    case kOpRdsr2:
      *kind = Kind::kOutput;
      return chip_.status2;
    case kOpWrsr:
      *kind = Kind::kInputData;
      return true;
    case kOpWrsr2:
      *kind = Kind::kInputData;
      return chip_.status2_write_31;
    case kOpRems:
      *input = 3;  // address: bit 0 picks which byte comes first
      *kind = Kind::kOutput;
      return chip_.has_rems;
    case kOpRead:
      *input = 3;
      *kind = Kind::kOutput;
      return true;
    case kOpFastRead:
      *input = 4;  // three address bytes and the dummy byte
      *kind = Kind::kOutput;
      return true;
    case kOpRes:
      *input = 3;  // three dummy bytes
      *kind = Kind::kOutput;
      return chip_.res_length != 0;
    case kOpPp:
      *input = 3;
      *kind = Kind::kInputData;
      return chip_.page_size != 0;
    case kOpAaiWord:
    case kOpAaiByte:
      *input = continuation ? 0 : 3;
      *kind = Kind::kInputData;
      return opcode == kOpAaiWord ? chip_.aai_word : chip_.aai_byte;
    // Erase opcodes come from the chip's own table. A unit as large as the chip needs no address.
    default: {
      const EraseUnit* unit = erase_unit(opcode);
      if (unit) *input = unit->size >= chip_.size ? 0 : 3;
      return unit != nullptr;
    }
  }
}

// The armed opcode moves along before any check, so even an ignored command or a status read
// between 0x50 and the status write uses it up. A refused opcode ends in kIgnored: its remaining
// bytes do nothing and commit() only logs it.
void SpiFlash::begin_opcode(uint8_t opcode) {
  opcode_ = opcode;
  kind_ = Kind::kNoData;
  input_needed_ = 0;
  // An enable counts only for the command right after it.
  armed_before_ = armed_;
  armed_ = 0;
  if (asleep_ && opcode != kOpRes) {
    // Deep power-down: the chip hears nothing but its wake-up.
    ignore();
    return;
  }
  const bool status_read = opcode == kOpRdsr || (opcode == kOpRdsr2 && chip_.status2);
  if (!status_read && busy_now()) {
    reporter_.violation(ViolationKind::kSpiWhileBusy, opcode);
    ignore();
    return;
  }
  if (aai_opcode_ && !status_read && opcode != kOpWrdi && opcode != aai_opcode_) {
    // Auto-increment mode takes only its own opcode, status reads and write disable.
    reporter_.violation(ViolationKind::kSpiAaiSequence, opcode);
    ignore();
    return;
  }
  const bool aai = opcode == kOpAaiWord || opcode == kOpAaiByte;
  // Repeating the opcode that opened the mode sends data only; the address then comes from
  // aai_address_.
  continuation_ = aai && aai_opcode_ == opcode;
  const bool supported = opcode_shape(opcode, continuation_, &kind_, &input_needed_);
  if (!supported) {
    reporter_.violation(ViolationKind::kSpiUnsupportedOpcode, opcode);
    ignore();
    return;
  }
  phase_ = input_needed_ ? Phase::kInput : Phase::kData;
}

// Returns 0xFF wherever the flash has nothing to send. A byte clocked in the wrong direction is
// reported but still processed, so a read during the address phase shifts mosi into the address.
uint8_t SpiFlash::transfer(uint8_t mosi, SpiDir dir) {
  if (!selected_) return 0xFF;
  switch (phase_) {
    case Phase::kOpcode:
      if (dir == SpiDir::kRead) {
        // The EC clocks 0x00 out while it reads: the flash takes that as the opcode.
        reporter_.violation(ViolationKind::kSpiReadInInputPhase, 0);
      }
      begin_opcode(mosi);
      return 0xFF;
    case Phase::kInput:
      if (dir == SpiDir::kRead) reporter_.violation(ViolationKind::kSpiReadInInputPhase, opcode_);
      // Three bytes form the address, high byte first: 12 34 56 gives 0x123456. The fourth byte of
      // 0x0B is counted but not shifted in.
      if (input_count_ < 3) address_ = ((address_ << 8) | mosi) & 0xFFFFFFu;
      ++input_count_;
      if (input_count_ == 3) {
        address_valid_ = true;
        log_address_ = address_;
      }
      if (--input_needed_ == 0) phase_ = Phase::kData;
      return 0xFF;
    case Phase::kData:
      if (kind_ == Kind::kOutput) {
        if (dir == SpiDir::kWrite) {
          reporter_.violation(ViolationKind::kSpiWriteInOutputPhase, opcode_);
        }
        return output_byte();
      }
      if (kind_ == Kind::kInputData) {
        if (dir == SpiDir::kRead) reporter_.violation(ViolationKind::kSpiReadInInputPhase, opcode_);
        take_data(mosi);
        return 0xFF;
      }
      // Reported once, at the first surplus byte. The count is no longer 0 after it, which makes
      // commit() leave the command undone.
      if (data_count_ == 0) {
        reporter_.violation(dir == SpiDir::kRead ? ViolationKind::kSpiReadWithoutData
                                                 : ViolationKind::kSpiBadLength,
                            opcode_);
      }
      ++data_count_;
      return 0xFF;
    case Phase::kIgnored:
      return 0xFF;
  }
  return 0xFF;
}

uint8_t SpiFlash::output_byte() {
  const uint32_t index = out_index_++;
  ++data_count_;
  switch (opcode_) {
    case kOpRdsr:
      return read_status();
    case kOpRdsr2:
      return status2_;
    case kOpRdid:
      return index < 3 ? chip_.jedec[index] : 0x00;
    case kOpRes:
      // An odd address starts at the second byte: a two-byte answer then reads res[1], res[0],
      // res[1] and so on.
      if (chip_.res_by_address) return chip_.res[(index + (address_ & 1u)) % chip_.res_length];
      return chip_.res[index % chip_.res_length];
    case kOpRems:
      return chip_.rems[(index + (address_ & 1u)) % 2];
    case kOpRead:
    case kOpFastRead:
      // Reading past the last byte goes on at address 0. The mask works as a wrap because the size
      // is a power of two.
      return memory_[(address_ + index) & (chip_.size - 1)];
    default:
      return 0xFF;
  }
}

void SpiFlash::take_data(uint8_t value) {
  if (opcode_ == kOpPp) {
    const uint32_t page = chip_.page_size;
    // Data wraps inside the page: with 256-byte pages and address 0x1FE, the third byte gets
    // offset (0xFE + 2) % 256 = 0 and lands at 0x100. Beyond a full page, later bytes replace
    // earlier ones.
    const uint32_t offset = ((address_ & (page - 1)) + data_count_) % page;
    data_[offset] = value;
    written_[offset >> 3] |= static_cast<uint8_t>(1u << (offset & 7));
  } else if (data_count_ < 2) {
    // Further bytes are counted but not kept; commit_aai uses the count to refuse a cycle of the
    // wrong length.
    data_[data_count_] = value;
  }
  ++data_count_;
}

void SpiFlash::program_byte(uint32_t address, uint8_t value) {
  address &= chip_.size - 1;
  const uint8_t old = memory_[address];
  uint8_t next = old & value;  // NOR: programming only clears bits
  // Stuck bits keep their old level: old 0xFF, value 0x00 and mask 0x01 leave 0x01. The second
  // bound keeps the loop inside the table if stuck_count is larger.
  for (uint8_t i = 0; i < faults_.stuck_count && i < kMaxStuckBits; ++i) {
    const StuckBits& stuck = faults_.stuck[i];
    if (stuck.will_not_program && (stuck.address & (chip_.size - 1)) == address) {
      next = static_cast<uint8_t>((next & ~stuck.mask) | (old & stuck.mask));
    }
  }
  memory_[address] = next;
}

void SpiFlash::erase_range(uint32_t start, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) memory_[start + i] = 0xFF;
  for (uint8_t i = 0; i < faults_.stuck_count && i < kMaxStuckBits; ++i) {
    const StuckBits& stuck = faults_.stuck[i];
    const uint32_t address = stuck.address & (chip_.size - 1);
    // The test against start comes first so that the unsigned subtraction cannot wrap.
    if (!stuck.will_not_program && address >= start && address - start < length) {
      // Bits that will not erase keep the 0 they held before (the fault
      // table records the bits that read 0 whatever happens).
      memory_[address] = static_cast<uint8_t>(memory_[address] & ~stuck.mask);
    }
  }
}

// Parts of kind kLatch look at the latch. The others look at the opcode directly before, so a
// write enable with another command in between does not count for them.
bool SpiFlash::status_write_enabled(bool volatile_write) const {
  if (volatile_write) return true;
  switch (chip_.status_enable) {
    case StatusWriteEnable::kLatch:
      return (status_ & kWel) != 0;
    case StatusWriteEnable::kEwsrNext:
      return armed_before_ == kOpEwsr;
    case StatusWriteEnable::kEwsrOrWrenNext:
      return armed_before_ == kOpEwsr || armed_before_ == kOpWren;
  }
  return false;
}

void SpiFlash::commit_status_write(uint8_t* note) {
  if (data_count_ == 0) {
    reporter_.violation(ViolationKind::kSpiBadLength, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  // 0x50 just before the write, on a part that has volatile copies of its
  // status bits, writes those copies only.
  const bool volatile_write = chip_.volatile_enable && armed_before_ == kOpEwsr;
  if (!status_write_enabled(volatile_write)) {
    reporter_.violation(ViolationKind::kSpiNoWriteEnable, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  if (status2_ & chip_.status2_lock) {
    // Locked registers take no write; the chip drops the latch all the same.
    status_ &= static_cast<uint8_t>(~kWel);
    *note |= kSpiProtected;
    return;
  }
  // 0x31 writes the second register with its first byte. 0x01 writes the first, and the second too
  // when the part has one and two bytes came; with one byte the second stays as it was.
  const bool only2 = opcode_ == kOpWrsr2;
  const bool writes2 = chip_.status2 && (only2 || data_count_ >= 2);
  if (!only2) status_ = merge(status_, data_[0], chip_.status_writable);
  if (writes2) {
    const uint8_t value = only2 ? data_[0] : data_[1];
    const uint8_t otp = chip_.status2_otp;
    status2_ = merge(status2_, value, chip_.status2_writable & static_cast<uint8_t>(~otp));
    if (!volatile_write) status2_ |= value & otp;  // one-time bits: set for good, never cleared
  }
  if (volatile_write) {
    // Instant, no busy time, and nothing reaches the non-volatile cells.
    status_ &= static_cast<uint8_t>(~kWel);
    wel_clears_when_ready_ = false;
    *note |= kSpiStarted;
    return;
  }
  // Only this path reaches the stored cells, so values from a volatile write are gone after the
  // next power-on.
  if (!only2) nv_status_ = status_ & chip_.status_nonvolatile;
  if (writes2) nv_status2_ = status2_;
  start_busy(chip_.status_write_us);
  *note |= kSpiStarted;
}

void SpiFlash::commit_program(uint8_t* note) {
  // Tested before the empty case: data_count_ is 0 in both, but only a cut-off address is a
  // violation.
  if (phase_ == Phase::kInput) {
    reporter_.violation(ViolationKind::kSpiBadLength, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  if (data_count_ == 0) return;  // nothing clocked in: the flash does nothing
  if (!(status_ & kWel)) {
    reporter_.violation(ViolationKind::kSpiNoWriteEnable, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  const uint32_t page = chip_.page_size;
  const uint32_t base = address_ & (chip_.size - 1) & ~(page - 1);
  // The whole page is tested, whatever part of it was sent. A refusal also drops the latch, so
  // another attempt needs a new write enable.
  if (overlaps_protection(base, page)) {
    status_ &= static_cast<uint8_t>(~kWel);
    *note |= kSpiProtected;
    return;
  }
  for (uint32_t offset = 0; offset < page; ++offset) {
    // Offsets that got no data are skipped and keep their contents. Offset 10 is bit 2 of
    // written_[1].
    if (written_[offset >> 3] & (1u << (offset & 7))) program_byte(base + offset, data_[offset]);
  }
  start_busy(chip_.page_program_us);
  *note |= kSpiStarted;
}

void SpiFlash::commit_erase(const EraseUnit& unit, uint8_t* note) {
  // Surplus bytes were already reported in transfer(), so only a cut-off address is reported here.
  if (phase_ == Phase::kInput || data_count_ != 0) {
    if (phase_ == Phase::kInput) reporter_.violation(ViolationKind::kSpiBadLength, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  if (!(status_ & kWel)) {
    reporter_.violation(ViolationKind::kSpiNoWriteEnable, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  const uint32_t length = unit.size >= chip_.size ? chip_.size : unit.size;
  // Rounds down to the start of the unit, which needs a power-of-two size: 0x012345 with a 4 KiB
  // unit gives 0x012000.
  const uint32_t start = length == chip_.size ? 0 : (address_ & (chip_.size - 1) & ~(length - 1));
  if (overlaps_protection(start, length)) {
    status_ &= static_cast<uint8_t>(~kWel);
    *note |= kSpiProtected;
    return;
  }
  erase_range(start, length);
  start_busy(unit.time_us);
  *note |= kSpiStarted;
}

// The first cycle brings the address and needs the latch; later ones go on at aai_address_ and
// rely on the mode being open. The mode stays open until a write disable or a power-on reset.
void SpiFlash::commit_aai(uint8_t* note) {
  const uint32_t per_cycle = opcode_ == kOpAaiWord ? 2 : 1;
  if (phase_ == Phase::kInput) {
    reporter_.violation(ViolationKind::kSpiBadLength, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  if (continuation_ && data_count_ == 0) return;  // an empty cycle does nothing
  if (data_count_ != per_cycle) {
    reporter_.violation(ViolationKind::kSpiAaiSequence, opcode_);
    *note |= kSpiIgnored;
    return;
  }
  uint32_t address = aai_address_;
  if (!continuation_) {
    if (!(status_ & kWel)) {
      reporter_.violation(ViolationKind::kSpiNoWriteEnable, opcode_);
      *note |= kSpiIgnored;
      return;
    }
    address = address_ & (chip_.size - 1);
    if (per_cycle == 2 && (address & 1)) {
      // Word mode programs aligned pairs; the flash drops address bit 0.
      reporter_.violation(ViolationKind::kSpiAaiSequence, opcode_);
      address &= ~1u;
    }
    aai_opcode_ = opcode_;
  }
  log_address_ = address;
  address_valid_ = true;
  // A protected address is skipped but the sequence goes on: the address advances, the cycle takes
  // its time, and the note carries both kSpiProtected and kSpiStarted.
  if (overlaps_protection(address, per_cycle)) {
    *note |= kSpiProtected;
  } else {
    for (uint32_t i = 0; i < per_cycle; ++i) program_byte(address + i, data_[i]);
  }
  // Wraps at the end of the chip: after a word at size - 2 the next address is 0.
  aai_address_ = (address + per_cycle) & (chip_.size - 1);
  start_busy(chip_.aai_cycle_us);
  wel_clears_when_ready_ = false;  // the latch stays set for the whole sequence
  *note |= kSpiStarted;
}

// Handlers add their outcome to the caller's note, which is logged at the end.
void SpiFlash::commit(uint8_t note) {
  if (phase_ == Phase::kOpcode) return;  // selected and released with no byte
  if (phase_ == Phase::kIgnored) {
    log(note | kSpiIgnored);
    return;
  }
  switch (opcode_) {
    case kOpWren:
      if (data_count_ == 0) {
        status_ |= kWel;
        armed_ = kOpWren;
      }
      break;
    case kOpWrdi:
      if (data_count_ == 0) {
        status_ &= static_cast<uint8_t>(~kWel);
        wel_clears_when_ready_ = false;
        aai_opcode_ = 0;  // write disable ends auto-address-increment mode
      }
      break;
    case kOpEwsr:
      if (data_count_ == 0) armed_ = kOpEwsr;
      break;
    case kOpDeepPowerDown:
      if (data_count_ == 0) asleep_ = true;
      break;
    case kOpWrsr:
    case kOpWrsr2:
      commit_status_write(&note);
      break;
    case kOpPp:
      commit_program(&note);
      break;
    case kOpAaiWord:
    case kOpAaiByte:
      commit_aai(&note);
      break;
    // A sleeping chip ignores status reads before they get this far, so of these three only 0xAB
    // can find asleep_ set.
    case kOpRdsr:
    case kOpRdsr2:
    case kOpRes:
      asleep_ = false;  // 0xAB, with or without its answer, wakes the chip
      break;
    case kOpRdid:
    case kOpRems:
    case kOpRead:
    case kOpFastRead:
      break;
    default: {
      const EraseUnit* unit = erase_unit(opcode_);
      if (unit) commit_erase(*unit, &note);
      break;
    }
  }
  log(note);
}

void SpiFlash::log(uint8_t note) {
  // The flag tells a real address 0 from a command that had no complete address, for which
  // log_address_ is also 0.
  if (address_valid_) note |= kSpiAddressValid;
  reporter_.event(EventKind::kSpiTransaction, opcode_, note, 0, log_address_, data_count_);
}

// Returns the first mismatch found. Fields that matter at any time are checked first, beginning
// with the enum ranges, then those of an open transaction.
const char* SpiFlash::state_problem() const {
  if (static_cast<uint8_t>(phase_) > static_cast<uint8_t>(Phase::kIgnored)) {
    return "spi.phase is not 0 to 3";
  }
  if (static_cast<uint8_t>(kind_) > static_cast<uint8_t>(Kind::kInputData)) {
    return "spi.kind is not 0 to 2";
  }
  if (address_ > 0xFFFFFFu || log_address_ > 0xFFFFFFu) {
    return "spi.address or spi.log_address is wider than 24 bits";
  }
  if (aai_address_ >= chip_.size) return "spi.aai_address lies beyond the flash";
  if (aai_opcode_ != 0) {
    Kind kind;
    uint8_t input;
    const bool aai = aai_opcode_ == 0xAD || aai_opcode_ == 0xAF;
    if (!aai || !opcode_shape(aai_opcode_, true, &kind, &input)) {
      return "spi.aai_opcode is not an auto-increment opcode this flash chip takes";
    }
  }
  const uint8_t armed[] = {armed_, armed_before_};
  for (uint8_t a : armed) {
    if (a != 0 && a != 0x06 && a != 0x50) {
      return "spi.armed or spi.armed_before is neither 0, 0x06 nor 0x50";
    }
  }
  // With nothing selected, the remaining fields may hold leftovers; select() and begin_opcode()
  // set them again before use.
  if (!selected_) return nullptr;
  // The transaction in progress.
  if (address_valid_ != (input_count_ >= 3)) {
    return "spi.address_valid does not match spi.input_count";
  }
  // Before the opcode, or in an ignored transaction, opcode_ need not be one the chip takes.
  if (phase_ != Phase::kInput && phase_ != Phase::kData) return nullptr;
  Kind kind;
  uint8_t input = 0;
  if (!opcode_shape(opcode_, continuation_, &kind, &input)) {
    return "spi.opcode of the transaction in progress is not one this flash chip takes";
  }
  if (continuation_ && aai_opcode_ != opcode_) {
    return "spi.continuation is set outside an auto-increment sequence of spi.opcode";
  }
  if (kind != kind_) return "spi.kind does not match spi.opcode";
  // For 0x0B after two address bytes: 2 received and 2 still needed make the 4 it takes.
  if (static_cast<uint32_t>(input_count_) + input_needed_ != input) {
    return "spi.input_count and spi.input_needed do not add up to what spi.opcode takes";
  }
  if ((phase_ == Phase::kInput) != (input_needed_ > 0)) {
    return "spi.phase does not match spi.input_needed";
  }
  if (phase_ == Phase::kInput && (data_count_ != 0 || out_index_ != 0)) {
    return "spi.data_count is set before the address of the transaction is complete";
  }
  // output_byte() raises both counters together, so they can differ only in a state that was not
  // saved from a run.
  if (kind_ == Kind::kOutput && out_index_ != data_count_) {
    return "spi.out_index does not match spi.data_count";
  }
  return nullptr;
}

}  // namespace sim
