/*
 * Turns a key and a value, both given as counted text, into a change of a Config or a Faults. One
 * constant table drives it: a row holds the key, its help text and a function that applies the
 * value, and apply_setting_text finds the row and runs that function. The row functions pass the
 * text to small parsers, which either store the result and return true or write one line into the
 * caller's reason buffer and return false. Rows without a function are handed back to the caller.
 * Nothing mutable is kept here, so a run of settings builds up in the caller's objects and its
 * order counts: fault.clear drops the faults set before it.
 */
#include "sim/core/setting_table.h"

#include "ec/format.h"

namespace sim {

// The text is counted and need not end in a zero, so the length is tested before each character is
// read. The last test turns away longer text: "one" against "on" leaves the loop at 2 while the
// length is 3.
bool SettingText::is(const char* word) const {
  size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i >= length || begin[i] != word[i]) return false;
  }
  return i == length;
}

namespace {

using Entry = SettingEntry;

// Expands to two arguments, the precision and the pointer that "%.*s" takes, and needs a
// SettingText named v in scope. A plain "%s" would read on past the end of the counted text.
#define SETTING_VALUE static_cast<int>(v.length), v.begin

// The result is false in every case, so a parser can write its message and fail in one return
// statement.
bool refuse(char* reason, size_t capacity, const Entry& e, SettingText v, const char* what) {
  ec::snformat(reason, capacity, "%s must be %s, not '%.*s'", e.key, what, SETTING_VALUE);
  return false;
}

// A hexadecimal number ("0x" optional) that fits in `bits`.
bool hex(const Entry& e, SettingText v, unsigned bits, uint32_t& out, char* r, size_t c) {
  SettingText d = v;
  // The prefix is dropped only when something follows it. A bare "0x" stays whole and is then
  // refused at the x.
  if (d.length > 2 && d.begin[0] == '0' && (d.begin[1] == 'x' || d.begin[1] == 'X')) {
    d.begin += 2;
    d.length -= 2;
  }
  // Eight digits fill 32 bits exactly, so the sum below cannot overflow. Leading zeros count as
  // digits: "000000012" is refused although its value is small.
  if (d.length == 0 || d.length > 8) return refuse(r, c, e, v, "a hexadecimal number");
  uint64_t value = 0;
  for (size_t i = 0; i < d.length; ++i) {
    const char ch = d.begin[i];
    unsigned digit;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return refuse(r, c, e, v, "a hexadecimal number");
    }
    value = value * 16 + digit;
  }
  // The shift is done in 64 bits, and a width of 32 needs no test because of the digit limit. With
  // bits = 8 the limit is 256, so "0FF" (255) passes and "1FF" (511) is refused.
  if (bits < 32 && value >= (uint64_t{1} << bits)) {
    ec::snformat(r, c, "%s '%.*s' does not fit in %u bits", e.key, SETTING_VALUE, bits);
    return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

// Parses into a wider temporary, so the cast loses nothing after the 8-bit check and a refused
// text leaves the target as it was.
bool byte(const Entry& e, SettingText v, uint8_t& out, char* r, size_t c) {
  uint32_t value = 0;
  if (!hex(e, v, 8, value, r, c)) return false;
  out = static_cast<uint8_t>(value);
  return true;
}

// A decimal number the model holds only up to `most`: anything beyond is
// refused, never cut down to fit.
bool decimal(const Entry& e, SettingText v, uint64_t most, uint64_t& out, char* r, size_t c) {
  if (v.length == 0) return refuse(r, c, e, v, "a decimal number");
  // All characters are checked before any arithmetic, so a long text with a stray letter is
  // reported as not being a number instead of as too large.
  for (size_t i = 0; i < v.length; ++i) {
    if (v.begin[i] < '0' || v.begin[i] > '9') return refuse(r, c, e, v, "a decimal number");
  }
  uint64_t value = 0;
  for (size_t i = 0; i < v.length; ++i) {
    const uint64_t digit = static_cast<uint64_t>(v.begin[i] - '0');
    // Tested before multiplying, so the value neither passes the limit nor wraps, even with a
    // limit of UINT64_MAX. With most = 255 and value = 25, digit 5 gives (255 - 5) / 10 = 25 and
    // is accepted, while digit 6 gives 24 and is refused. The first half keeps most - digit from
    // wrapping when the limit is below 9.
    if (digit > most || value > (most - digit) / 10) {
      ec::snformat(r, c, "%s must be at most %llu, not '%.*s'", e.key,
                   static_cast<unsigned long long>(most), SETTING_VALUE);
      return false;
    }
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// The cast is exact only while the limit fits in T, so a row must pair the two: 255 for an 8-bit
// field, UINT64_MAX for a 64-bit one.
template <typename T>
bool decimal_into(const Entry& e, SettingText v, uint64_t most, T& out, char* r, size_t c) {
  uint64_t value = 0;
  if (!decimal(e, v, most, value, r, c)) return false;
  out = static_cast<T>(value);
  return true;
}

// The words are matched exactly, including their case, so "On" and an empty value are refused. The
// target changes only when a word matches.
bool flag(const Entry& e, SettingText v, bool& out, char* r, size_t c) {
  if (v.is("1") || v.is("on") || v.is("true") || v.is("yes")) {
    out = true;
    return true;
  }
  if (v.is("0") || v.is("off") || v.is("false") || v.is("no")) {
    out = false;
    return true;
  }
  ec::snformat(r, c, "%s must be one of 1, on, true, yes or 0, off, false, no; not '%.*s'", e.key,
               SETTING_VALUE);
  return false;
}

// Splits at the first colon: "1F000:81" gives address 0x1F000 and mask 0x81. A second colon stays
// in the mask part and is refused there as a non-hexadecimal character.
bool stuck(const Entry& e, SettingText v, bool program, Faults& f, char* r, size_t c) {
  size_t colon = 0;
  while (colon < v.length && v.begin[colon] != ':') ++colon;
  if (colon == v.length) return refuse(r, c, e, v, "ADDRESS:MASK in hex");
  uint32_t address = 0;
  uint8_t mask = 0;
  // The colon lies inside the text, so the length of the mask part cannot wrap. It is 0 when the
  // colon comes last, which the hexadecimal parser refuses. Addresses are limited to 24 bits, not
  // to the size of the chip.
  if (!hex(e, SettingText{v.begin, colon}, 24, address, r, c) ||
      !byte(e, SettingText{v.begin + colon + 1, v.length - colon - 1}, mask, r, c)) {
    return false;
  }
  // An entry that sticks no bit is a slip of the hand, and would take a slot.
  if (mask == 0) return refuse(r, c, e, v, "ADDRESS:MASK with a MASK of at least one bit");
  if (f.stuck_count >= kMaxStuckBits) {
    ec::snformat(r, c, "%s: at most %u stuck-bit entries", e.key, unsigned{kMaxStuckBits});
    return false;
  }
  // Entries are appended, never merged or replaced, so giving the same address twice takes two
  // slots. Resetting the whole Faults through fault.clear empties the list.
  f.stuck[f.stuck_count++] = StuckBits{address, mask, program};
  return true;
}

// A lambda without captures converts to a plain function pointer, which lets the table be
// constant. The Faults parameter has no name, so a body used here cannot touch the faults. The
// body is one macro argument: a comma outside parentheses would split it, and each path through it
// must return a bool.
#define CONFIG_APPLY(body)                                                                \
  [](const Entry& e, SettingText v, Config& config, Faults&, char* r, size_t c) -> bool { \
    (void)e, (void)v, (void)config, (void)r, (void)c;                                     \
    body;                                                                                 \
  }
// The counterpart for faults, where the Config parameter is the unnamed one.
#define FAULT_APPLY(body)                                                            \
  [](const Entry& e, SettingText v, Config&, Faults& f, char* r, size_t c) -> bool { \
    (void)e, (void)v, (void)f, (void)r, (void)c;                                     \
    body;                                                                            \
  }

// For keys that say the opposite of their field: no_ec given as 1 stores false in ec_present. The
// temporary keeps a refused word from changing the field.
bool not_flag(const Entry& e, SettingText v, bool& out, char* r, size_t c) {
  bool value = false;
  if (!flag(e, v, value, r, c)) return false;
  out = !value;
  return true;
}

bool ec_version(const Entry& e, SettingText v, Config& config, char* r, size_t c) {
  if (v.length > 8) {
    ec::snformat(r, c, "%s holds at most 8 characters", e.key);
    return false;
  }
  // All eight bytes are written, so nothing of a longer earlier version remains. "1.2" stores
  // three characters and five zeros, and a full eight characters leave no terminating zero.
  for (size_t i = 0; i < 8; ++i)
    config.ec_version[i] = i < v.length ? static_cast<uint8_t>(v.begin[i]) : 0;
  return true;
}

bool kbc_pending(const Entry& e, SettingText v, Config& config, char* r, size_t c) {
  // The value replaces the list instead of adding to it, and an empty value means that no bytes
  // are waiting.
  config.kbc_pending_count = 0;
  if (v.length == 0) return true;
  size_t start = 0;
  // The comparison includes the end so that a trailing comma is caught: after "1C," start equals
  // the length 3, and one more pass finds an empty piece, which is refused. Without that comma,
  // start ends up one past the length and the loop stops.
  while (start <= v.length) {
    size_t comma = start;
    while (comma < v.length && v.begin[comma] != ',') ++comma;
    // Must come before the parse below, which advances the count while choosing the slot. A
    // seventeenth byte would otherwise land behind the array.
    if (config.kbc_pending_count >= kMaxKbcPending) {
      ec::snformat(r, c, "%s holds at most %u bytes", e.key, unsigned{kMaxKbcPending});
      return false;
    }
    if (!byte(e, SettingText{v.begin + start, comma - start},
              config.kbc_pending[config.kbc_pending_count++], r, c)) {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

// Sets only the kind of fault. The byte sent for "wrong" has its own key, fault.wrong_ack, so the
// two can be given in either order.
bool ack(const Entry& e, SettingText v, Faults& f, char* r, size_t c) {
  if (v.is("none")) {
    f.ack = AckFault::kNone;
  } else if (v.is("missing")) {
    f.ack = AckFault::kMissing;
  } else if (v.is("wrong")) {
    f.ack = AckFault::kWrong;
  } else {
    return refuse(r, c, e, v, "none, missing or wrong");
  }
  return true;
}

// "off" cannot be mistaken for a number because o is no hexadecimal digit. A value of 0 does not
// switch the fault off: it makes a zero byte wait on the port.
bool stale(const Entry& e, SettingText v, Faults& f, char* r, size_t c) {
  if (v.is("off")) {
    f.stale_byte = false;
    return true;
  }
  // The flag is set after the byte has parsed, so a refused text does not switch the fault on.
  if (!byte(e, v, f.stale_value, r, c)) return false;
  f.stale_byte = true;
  return true;
}

// In key order, as `ecsim settings` lists them.
constexpr Entry kEntries[] = {
    {"access_ns", "...", "modelled cost of one port access in ns (decimal, at most 1000000000)",
     false, true, kTakenByBoth,
     CONFIG_APPLY(return decimal_into(e, v, 1000000000, config.access_ns, r, c))},
    {"bram_base", "...", "I/O base of the BRAM, logical device 0x10 (hex)", false, false,
     kTakenByBoth,
     CONFIG_APPLY(uint32_t x = 0; if (!hex(e, v, 16, x, r, c)) return false;
                  config.bram_base = static_cast<uint16_t>(x); return true)},
    {"chip_id", "...", "EC chip identifier (hex), configuration registers 0x20/0x21", false, false,
     kTakenByBoth,
     CONFIG_APPLY(uint32_t x = 0; if (!hex(e, v, 16, x, r, c)) return false;
                  config.chip_id = static_cast<uint16_t>(x); return true)},
    {"config_closed", "...", "1: the configuration space needs the entry key after power-on", false,
     false, kTakenByBoth, CONFIG_APPLY(return not_flag(e, v, config.config_open_at_reset, r, c))},
    {"ec_space_0", "...", "EC space byte 0 (hex)", false, false, kTakenByBoth,
     CONFIG_APPLY(return byte(e, v, config.ec_space_0, r, c))},
    {"ec_space_1", "...", "EC space byte 1 (hex)", false, false, kTakenByBoth,
     CONFIG_APPLY(return byte(e, v, config.ec_space_1, r, c))},
    {"ec_version", "...", "EC space 0xD8-0xDF, up to 8 characters (zero-padded)", false, false,
     kTakenByBoth, CONFIG_APPLY(return ec_version(e, v, config, r, c))},
    {"fault.ack", "...", "none, missing, or wrong (answer fault.wrong_ack) to EC_CMD_ENTER_FLASH",
     true, true, kTakenByBoth, FAULT_APPLY(return ack(e, v, f, r, c))},
    {"fault.ack_noise", "...", "bytes offered before the acknowledgement (decimal, at most 30)",
     true, true, kTakenByBoth, FAULT_APPLY(return decimal_into(e, v, 30, f.ack_noise, r, c))},
    {"fault.clear", "...", "any value: remove every fault", true, true, kTakenByBoth,
     FAULT_APPLY(f = Faults{}; return true)},
    {"fault.die_after", "...",
     "the machine stops answering after this many accesses (decimal, 0 never); once: "
     "ecsim power-cycle brings it back",
     true, true, kTakenByBoth,
     FAULT_APPLY(return decimal_into(e, v, UINT64_MAX, f.die_after, r, c))},
    {"fault.ec_silent", "...", "1: the EC never takes a byte and never answers", true, true,
     kTakenByBoth, FAULT_APPLY(return flag(e, v, f.ec_silent, r, c))},
    {"fault.host_dies_after", "...",
     "the program on sim:DIR is killed after this many accesses, the machine saved as it "
     "stands (decimal, 0 never)",
     true, true, kTakenByHost,
     FAULT_APPLY(return decimal_into(e, v, UINT64_MAX, f.host_dies_after, r, c))},
    {"fault.noise_byte", "...", "value of those bytes (hex)", true, true, kTakenByBoth,
     FAULT_APPLY(return byte(e, v, f.noise_byte, r, c))},
    {"fault.stale_byte", "...", "a byte (hex) waiting on the EC data port at power-on, or off",
     true, true, kTakenByBoth, FAULT_APPLY(return stale(e, v, f, r, c))},
    {"fault.stuck_busy", "...", "1: the flash busy bit never clears", true, true, kTakenByBoth,
     FAULT_APPLY(return flag(e, v, f.stuck_busy, r, c))},
    {"fault.stuck_erase", "...", "ADDRESS:MASK (hex): those bits will not erase", true, true,
     kTakenByBoth, FAULT_APPLY(return stuck(e, v, false, f, r, c))},
    {"fault.stuck_program", "...", "ADDRESS:MASK (hex): those bits will not program", true, true,
     kTakenByBoth, FAULT_APPLY(return stuck(e, v, true, f, r, c))},
    {"fault.wrong_ack", "...", "the wrong acknowledgement byte (hex)", true, true, kTakenByBoth,
     FAULT_APPLY(return byte(e, v, f.wrong_ack, r, c))},
    {"fill", "HEX", "every flash byte the image does not cover at power-on (default FF)", false,
     false, kTakenByImage, nullptr},
    {"flash_out", "FILE", "where the flash is written after the run (default simflash.bin)", false,
     false, kTakenByImage, nullptr},
    {"fw_h", "...", "BRAM register 0x10 (hex)", false, false, kTakenByBoth,
     CONFIG_APPLY(return byte(e, v, config.fw_h, r, c))},
    {"fw_l", "...", "BRAM register 0x11 (hex)", false, false, kTakenByBoth,
     CONFIG_APPLY(return byte(e, v, config.fw_l, r, c))},
    {"ibf_reads", "...", "status reads before the EC takes a byte (decimal, at most 255)", false,
     true, kTakenByBoth, CONFIG_APPLY(return decimal_into(e, v, 255, config.ibf_reads, r, c))},
    {"image", "FILE", "image loaded at flash address 0", false, false, kTakenByBoth, nullptr},
    {"kbc_pending", "...", "bytes waiting on port 0x60, comma-separated hex", false, false,
     kTakenByBoth, CONFIG_APPLY(return kbc_pending(e, v, config, r, c))},
    {"log", "on|off", "runs leave their decoded event log in DIR/log.txt (also with ecsim set)",
     false, true, kTakenByHost, nullptr},
    {"min_busy_reads", "...",
     "status reads that see busy after every program/erase (decimal, at most 255)", false, true,
     kTakenByBoth, CONFIG_APPLY(return decimal_into(e, v, 255, config.min_busy_reads, r, c))},
    {"no_ec", "...", "1: no EC at all, every port reads 0xFF", false, true, kTakenByBoth,
     CONFIG_APPLY(return not_flag(e, v, config.ec_present, r, c))},
    {"obf_reads", "...", "further status reads before an answer shows (decimal, at most 255)",
     false, true, kTakenByBoth,
     CONFIG_APPLY(return decimal_into(e, v, 255, config.obf_reads, r, c))},
    {"pic_mask", "...", "port 0x21 at power-on (hex)", false, false, kTakenByBoth,
     CONFIG_APPLY(return byte(e, v, config.pic_mask, r, c))},
    {"prep_required", "...", "1: the EC enters flash mode only after 0xDD or 0xDE", false, true,
     kTakenByBoth, CONFIG_APPLY(return flag(e, v, config.prep_required, r, c))},
    {"preset", "NAME", "flash chip preset (see presets)", false, false, kTakenByBoth, nullptr},
    {"sio", "...", "Super I/O configuration port: 2e, 4e or none", false, false, kTakenByHost,
     nullptr},
    {"ssid", "...", "project identifier (hex), auxiliary registers 0x0C/0x0B", false, true,
     kTakenByBoth,
     CONFIG_APPLY(uint32_t x = 0; if (!hex(e, v, 16, x, r, c)) return false;
                  config.ssid = static_cast<uint16_t>(x); return true)},
    {"status", "...",
     "non-volatile bits of flash status register 1 at creation (hex; parts whose "
     "protection bits are volatile power up with their own value)",
     false, false, kTakenByBoth, CONFIG_APPLY(return byte(e, v, config.initial_status, r, c))},
};

// Orders counted text against a zero-terminated name, negative, zero or positive as strcmp does. A
// key that is only the beginning of a name sorts before it, so "fault.ack" does not match
// "fault.ack_noise".
int compare(SettingText key, const char* name) {
  size_t i = 0;
  for (; i < key.length && name[i] != '\0'; ++i) {
    if (key.begin[i] != name[i]) return key.begin[i] < name[i] ? -1 : 1;
  }
  if (i == key.length) return name[i] == '\0' ? 0 : -1;
  return 1;
}

}  // namespace

// Gives callers outside this file the same number rules and messages as the table rows. The entry
// supplies the key named in the message.
bool parse_setting_hex(const SettingEntry& entry, SettingText value, unsigned bits, uint32_t& out,
                       char* reason, size_t reason_capacity) {
  return hex(entry, value, bits, out, reason, reason_capacity);
}

// The table has static storage, so the pointer stays valid for the whole run and the caller frees
// nothing.
const SettingEntry* setting_entries(size_t& count) {
  count = sizeof(kEntries) / sizeof(kEntries[0]);
  return kEntries;
}

// Looks at the rows one by one and needs an exact match, so the lookup does not depend on the
// table being sorted.
const SettingEntry* find_setting(SettingText key) {
  for (const Entry& e : kEntries) {
    if (compare(key, e.key) == 0) return &e;
  }
  return nullptr;
}

SettingResult apply_setting_text(SettingText key, SettingText value, Config& config, Faults& faults,
                                 char* reason, size_t reason_capacity, const SettingEntry** entry) {
  const Entry* e = find_setting(key);
  // Set before any return, so the caller also gets the row when the setting is left to it, and
  // null when the key is unknown.
  if (entry != nullptr) *entry = e;
  if (e == nullptr) {
    ec::snformat(reason, reason_capacity, "unknown setting '%.*s'", static_cast<int>(key.length),
                 key.begin);
    return SettingResult::kUnknown;
  }
  // Keys such as image or preset have no function here. Config, faults and the reason buffer are
  // left untouched, and the caller must act on the value itself.
  if (e->apply == nullptr) return SettingResult::kForCaller;
  // Cleared first so that an accepted value leaves an empty reason instead of old text. A buffer
  // of capacity 0 has no byte to write to.
  if (reason_capacity > 0) reason[0] = '\0';
  // The row's kTakenBy value is not consulted: fault.host_dies_after, marked kTakenByHost, is
  // stored for whichever program calls this.
  return e->apply(*e, value, config, faults, reason, reason_capacity) ? SettingResult::kApplied
                                                                      : SettingResult::kRefused;
}

}  // namespace sim
