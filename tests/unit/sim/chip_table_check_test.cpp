// A self-check over the whole preset table, row by row: the facts one row
// states must agree with each other (its erase units tile the chip, its
// capacity code is its size, its protect bits are bits of its status
// registers...). A new row that contradicts itself fails here by name,
// before any behaviour test runs on it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sim/core/chip_table.h"

namespace {

bool power_of_two(uint32_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

bool subset(uint8_t bits, uint8_t of) {
  return (bits & ~of) == 0;
}

// Every maker's third JEDEC byte is the capacity code (size = 2^code) but
// these: a model number (0xBF), the EC's own flash (0xFF), a part that does
// not answer 0x9F (0x00). A new maker is checked unless it is listed here.
bool has_capacity_code(uint8_t maker) {
  return maker != 0xBF && maker != 0xFF && maker != 0x00;
}

constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kWel = 0x02;

// Every fault of one row, one line each; empty when the row holds together.
std::string row_faults(const sim::ChipPreset& p) {
  std::string faults;
  auto fault = [&](bool bad, const std::string& what) {
    if (bad) faults += what + "\n";
  };

  fault(!p.name || !*p.name, "no name");
  fault(!p.description || !*p.description, "no description");
  fault(!power_of_two(p.size), "size is not a power of two (addresses wrap at it)");
  fault(p.size > sim::kMaxFlashSize, "size is larger than kMaxFlashSize");
  if (has_capacity_code(p.jedec[0])) {
    fault(p.jedec[2] >= 32 || (uint64_t{1} << p.jedec[2]) != p.size,
          "JEDEC capacity code does not match the size");
  }
  fault(p.res_length > sizeof(p.res), "RES answer longer than its field");
  fault(p.res_by_address && p.res_length != 2, "RES by address answers two bytes");
  fault(p.has_rems && p.rems[0] == 0, "0x90 answers no manufacturer");
  // The three identifications name one part: 0x90's maker is 0x9F's, its
  // device byte RES's one-byte answer; a RES by address answers 0x90's pair.
  fault(p.has_rems && p.jedec[0] != 0 && p.rems[0] != p.jedec[0],
        "0x90's manufacturer is not 0x9F's");
  fault(p.has_rems && !p.res_by_address && p.res_length == 1 && p.rems[1] != p.res[0],
        "0x90's device byte is not RES's answer");
  fault(p.has_rems && p.res_by_address && (p.res[0] != p.rems[0] || p.res[1] != p.rems[1]),
        "RES by address does not answer 0x90's pair");

  // Programming.
  fault(p.page_size == 0 && !p.aai_word && !p.aai_byte, "no way to program");
  if (p.page_size != 0) {
    fault(!power_of_two(p.page_size) || p.size % p.page_size != 0, "pages do not divide the chip");
    fault(p.page_program_us == 0, "page program takes no time");
  }
  if (p.aai_word || p.aai_byte) {
    fault(p.aai_cycle_us == 0, "AAI cycle takes no time");
    // 0: the part shows no AAI bit (the EC's own flash).
    fault(p.aai_status_bit != 0 &&
              (!power_of_two(p.aai_status_bit) || (p.aai_status_bit & (kBusy | kWel)) != 0 ||
               (p.aai_status_bit & p.status_writable) != 0),
          "AAI status bit is not one read-only bit of status register 1");
  }

  // Erase: every unit a power of two that divides the chip, the chip
  // erases (0x60, 0xC7: no address on any SPI part) the whole chip.
  std::set<uint8_t> opcodes;
  bool ended = false;
  bool any = false;
  for (const sim::EraseUnit& unit : p.erase) {
    if (unit.opcode == 0) {
      ended = true;
      continue;
    }
    const char digits[] = "0123456789ABCDEF";
    const std::string op =
        std::string("erase 0x") + digits[unit.opcode >> 4] + digits[unit.opcode & 0x0F];
    fault(ended, op + " follows the end of the list");
    fault(!opcodes.insert(unit.opcode).second, op + " listed twice");
    fault(
        unit.size == 0 || unit.size > p.size || !power_of_two(unit.size) || p.size % unit.size != 0,
        op + " does not tile the chip exactly");
    fault((unit.opcode == 0x60 || unit.opcode == 0xC7) && unit.size != p.size,
          op + " is a chip erase that does not cover the chip");
    fault(unit.time_us == 0, op + " takes no time");
    any = true;
  }
  fault(!any, "no erase at all");

  // Status register 1: what a write may change, what lasts, what power-up sets.
  fault(p.status_write_us == 0, "status write takes no time");
  fault((p.status_writable & (kBusy | kWel)) != 0, "busy or the latch is writable");
  fault(!subset(p.status_nonvolatile, p.status_writable),
        "non-volatile bits that are not writable");
  fault(!subset(p.status_power_up, p.status_writable) ||
            (p.status_power_up & p.status_nonvolatile) != 0,
        "power-up bits that are not volatile writable bits");
  fault(p.status_protect_bit != 0 && (!power_of_two(p.status_protect_bit) ||
                                      !subset(p.status_protect_bit, p.status_writable)),
        "SRP0 is not one writable bit of status register 1");
  fault(p.volatile_enable && p.status_enable == sim::StatusWriteEnable::kEwsrNext,
        "0x50 both arms a lasting write and writes the volatile copies");

  // Block protection: a field of writable status bits, a unit that divides the chip.
  fault(p.bp_mask == 0 || !subset(p.bp_mask, p.status_writable),
        "protect bits are not writable bits of status register 1");
  if (p.protect == sim::ProtectScheme::kSectorTopBottom) {
    fault(!subset(0x1C | 0x20 | 0x40, p.status_writable),
          "BP0-2, TB and SEC are not all writable status bits");
  }
  fault(!power_of_two(p.protect_unit) || p.protect_unit > p.size || p.size % p.protect_unit != 0,
        "protect unit does not divide the chip");

  // Status register 2: there, or nothing of it named.
  if (p.status2) {
    fault(!subset(p.status2_otp, p.status2_writable), "one-time bits of SR2 not writable");
    fault(p.status2_lock != 0 &&
              (!power_of_two(p.status2_lock) || !subset(p.status2_lock, p.status2_writable)),
          "SRP1 is not one writable bit of status register 2");
    fault(p.status2_complement != 0 && (!power_of_two(p.status2_complement) ||
                                        !subset(p.status2_complement, p.status2_writable)),
          "CMP is not one writable bit of status register 2");
    fault((p.status2_otp & (p.status2_lock | p.status2_complement)) != 0 ||
              (p.status2_lock & p.status2_complement) != 0,
          "SR2 bits with two meanings");
  } else {
    fault(p.status2_write_31 || p.status2_writable || p.status2_otp || p.status2_lock ||
              p.status2_complement,
          "status register 2 fields on a part without one");
  }
  return faults;
}

TEST(ChipTableCheck, EveryPresetHoldsTogether) {
  size_t count = 0;
  const sim::ChipPreset* presets = sim::chip_presets(&count);
  ASSERT_GT(count, 0u);
  std::set<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    const sim::ChipPreset& p = presets[i];
    SCOPED_TRACE(p.name ? p.name : "(no name)");
    EXPECT_EQ(row_faults(p), "");
    EXPECT_TRUE(names.insert(p.name).second) << "name used twice";
    EXPECT_EQ(sim::find_chip_preset(p.name), &p);
  }
  EXPECT_EQ(sim::default_chip_preset(), &presets[0]);
}

// The check itself: each fault it is for, planted in a sound row, is named.
TEST(ChipTableCheck, NamesEachPlantedFault) {
  const sim::ChipPreset& sound = *sim::find_chip_preset("c2-2m");
  ASSERT_EQ(row_faults(sound), "");
  struct Case {
    const char* fault;
    void (*plant)(sim::ChipPreset&);
  };
  const Case cases[] = {
      {"erase 0x60 is a chip erase that does not cover the chip",
       [](sim::ChipPreset& p) { p.erase[3].size = p.size / 2; }},
      {"erase 0x20 does not tile the chip exactly",
       [](sim::ChipPreset& p) { p.erase[0].size = 3 * 1024; }},
      {"erase 0x52 listed twice", [](sim::ChipPreset& p) { p.erase[2].opcode = 0x52; }},
      {"JEDEC capacity code does not match the size",
       [](sim::ChipPreset& p) { p.jedec[2] = 0x14; }},
      {"pages do not divide the chip", [](sim::ChipPreset& p) { p.page_size = 384; }},
      {"protect bits are not writable bits of status register 1",
       [](sim::ChipPreset& p) { p.bp_mask = 0x7C; }},  // bit 6 reserved on this part
      {"non-volatile bits that are not writable",
       [](sim::ChipPreset& p) { p.status_nonvolatile = 0xFC; }},
      {"protect unit does not divide the chip",
       [](sim::ChipPreset& p) { p.protect_unit = 48 * 1024; }},
      {"status register 2 fields on a part without one",
       [](sim::ChipPreset& p) { p.status2_lock = 0x01; }},
      {"size is not a power of two", [](sim::ChipPreset& p) { p.size = 3 * 1024 * 1024; }},
      {"JEDEC capacity code does not match the size",  // a maker no row has yet
       [](sim::ChipPreset& p) { p.jedec[0] = p.rems[0] = 0x9D, p.jedec[2] = 0x16; }},
      {"0x90's manufacturer is not 0x9F's", [](sim::ChipPreset& p) { p.rems[0] = 0xC8; }},
      {"0x90's device byte is not RES's answer", [](sim::ChipPreset& p) { p.res[0] = 0x15; }},
      {"RES by address does not answer 0x90's pair",
       [](sim::ChipPreset& p) {
         p.res_by_address = true, p.res_length = 2, p.res[0] = 0xC2, p.res[1] = 0x15;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    sim::ChipPreset planted = sound;
    c.plant(planted);
    EXPECT_NE(row_faults(planted).find(c.fault), std::string::npos) << row_faults(planted);
  }
}

}  // namespace
