#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>

#include "sim/host/settings.h"

namespace sim {
namespace {

// A decimal number that the model holds only up to `most`: anything beyond
// is refused, never cut down to fit.
uint64_t parse_decimal_at_most(const std::string& text, uint64_t most, const std::string& what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw Error(what + " must be a decimal number, not '" + text + "'");
  }
  uint64_t value = 0;
  for (char c : text) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (digit > most || value > (most - digit) / 10) {
      throw Error(what + " must be at most " + std::to_string(most) + ", not '" + text + "'");
    }
    value = value * 10 + digit;
  }
  return value;
}

uint64_t parse_decimal(const std::string& text, const std::string& what) {
  return parse_decimal_at_most(text, UINT64_MAX, what);
}

bool parse_flag(const std::string& text, const std::string& what) {
  if (text == "1" || text == "on" || text == "true" || text == "yes") return true;
  if (text == "0" || text == "off" || text == "false" || text == "no") return false;
  throw Error(what + " must be one of 1, on, true, yes or 0, off, false, no; not '" + text + "'");
}

uint8_t parse_byte(const std::string& text, const std::string& what) {
  return static_cast<uint8_t>(parse_hex(text, 8, what));
}

sim::StuckBits parse_stuck(const std::string& text, bool program, const std::string& what) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    throw Error(what + " must be ADDRESS:MASK in hex, not '" + text + "'");
  return sim::StuckBits{parse_hex(text.substr(0, colon), 24, what),
                        parse_byte(text.substr(colon + 1), what), program};
}

void add_stuck(sim::Faults& faults, const sim::StuckBits& stuck, const std::string& what) {
  if (faults.stuck_count >= sim::kMaxStuckBits) {
    throw Error(what + ": at most " + std::to_string(sim::kMaxStuckBits) + " stuck-bit entries");
  }
  faults.stuck[faults.stuck_count++] = stuck;
}

struct Setting {
  const char* help;
  std::function<void(Options&, const std::string&, const std::string&)> apply;
  // What a saved machine may take: a field the machine reads as it runs, or
  // the project identifier (its registers follow). The rest is fixed when
  // the machine is made, or copied into its parts at power-on.
  bool live = false;
};

const std::map<std::string, Setting>& config_settings() {
  static const std::map<std::string, Setting> settings = {
      {"ssid",
       {"project identifier (hex), auxiliary registers 0x0C/0x0B",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.ssid = static_cast<uint16_t>(parse_hex(v, 16, k));
        },
        true}},
      {"chip_id",
       {"EC chip identifier (hex), configuration registers 0x20/0x21",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.chip_id = static_cast<uint16_t>(parse_hex(v, 16, k));
        }}},
      {"sio",
       {"Super I/O configuration port: 2e, 4e or none",
        [](Options& o, const std::string& v, const std::string&) { o.sio = v; }}},
      {"no_ec",
       {"1: no EC at all, every port reads 0xFF",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.ec_present = !parse_flag(v, k);
        },
        true}},
      {"config_closed",
       {"1: the configuration space needs the entry key after power-on",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.config_open_at_reset = !parse_flag(v, k);
        }}},
      {"prep_required",
       {"1: the EC enters flash mode only after 0xDD or 0xDE",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.prep_required = parse_flag(v, k);
        },
        true}},
      {"ibf_reads",
       {"status reads before the EC takes a byte (decimal, at most 255)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.ibf_reads = static_cast<uint8_t>(parse_decimal_at_most(v, 255, k));
        },
        true}},
      {"obf_reads",
       {"further status reads before an answer shows (decimal, at most 255)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.obf_reads = static_cast<uint8_t>(parse_decimal_at_most(v, 255, k));
        },
        true}},
      {"access_ns",
       {"modelled cost of one port access in ns (decimal, at most 1000000000)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.access_ns = static_cast<uint32_t>(parse_decimal_at_most(v, 1000000000, k));
        },
        true}},
      {"min_busy_reads",
       {"status reads that see busy after every program/erase (decimal, at most 255)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.min_busy_reads = static_cast<uint8_t>(parse_decimal_at_most(v, 255, k));
        },
        true}},
      {"status",
       {"non-volatile bits of flash status register 1 at creation (hex; parts whose "
        "protection bits are volatile power up with their own value)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.initial_status = parse_byte(v, k);
        }}},
      {"bram_base",
       {"I/O base of the BRAM, logical device 0x10 (hex)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.bram_base = static_cast<uint16_t>(parse_hex(v, 16, k));
        }}},
      {"fw_h",
       {"BRAM register 0x10 (hex)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.fw_h = parse_byte(v, k);
        }}},
      {"fw_l",
       {"BRAM register 0x11 (hex)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.fw_l = parse_byte(v, k);
        }}},
      {"ec_version",
       {"EC space 0xD8-0xDF, up to 8 characters (zero-padded)",
        [](Options& o, const std::string& v, const std::string& k) {
          if (v.size() > 8) throw Error(k + " holds at most 8 characters");
          for (size_t i = 0; i < 8; ++i) {
            o.config.ec_version[i] = i < v.size() ? static_cast<uint8_t>(v[i]) : 0;
          }
        }}},
      {"ec_space_0",
       {"EC space byte 0 (hex)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.ec_space_0 = parse_byte(v, k);
        }}},
      {"ec_space_1",
       {"EC space byte 1 (hex)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.ec_space_1 = parse_byte(v, k);
        }}},
      {"pic_mask",
       {"port 0x21 at power-on (hex)",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.pic_mask = parse_byte(v, k);
        }}},
      {"kbc_pending",
       {"bytes waiting on port 0x60, comma-separated hex",
        [](Options& o, const std::string& v, const std::string& k) {
          o.config.kbc_pending_count = 0;
          size_t start = 0;
          while (start <= v.size() && !v.empty()) {
            size_t comma = v.find(',', start);
            if (comma == std::string::npos) comma = v.size();
            if (o.config.kbc_pending_count >= sim::kMaxKbcPending) {
              throw Error(k + " holds at most " + std::to_string(sim::kMaxKbcPending) + " bytes");
            }
            o.config.kbc_pending[o.config.kbc_pending_count++] =
                parse_byte(v.substr(start, comma - start), k);
            start = comma + 1;
          }
        }}},
  };
  return settings;
}

struct FaultSetting {
  const char* help;
  std::function<void(sim::Faults&, const std::string&, const std::string&)> apply;
};

const std::map<std::string, FaultSetting>& fault_settings() {
  static const std::map<std::string, FaultSetting> settings = {
      {"fault.ec_silent",
       {"1: the EC never takes a byte and never answers",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          f.ec_silent = parse_flag(v, k);
        }}},
      {"fault.ack",
       {"none, missing, or wrong (answer fault.wrong_ack) to EC_CMD_ENTER_FLASH",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          if (v == "none")
            f.ack = sim::AckFault::kNone;
          else if (v == "missing")
            f.ack = sim::AckFault::kMissing;
          else if (v == "wrong")
            f.ack = sim::AckFault::kWrong;
          else
            throw Error(k + " must be none, missing or wrong, not '" + v + "'");
        }}},
      {"fault.wrong_ack",
       {"the wrong acknowledgement byte (hex)",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          f.wrong_ack = parse_byte(v, k);
        }}},
      {"fault.ack_noise",
       {"bytes offered before the acknowledgement (decimal, at most 30)",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          f.ack_noise = static_cast<uint8_t>(parse_decimal_at_most(v, 30, k));
        }}},
      {"fault.noise_byte",
       {"value of those bytes (hex)",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          f.noise_byte = parse_byte(v, k);
        }}},
      {"fault.stuck_busy",
       {"1: the flash busy bit never clears",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          f.stuck_busy = parse_flag(v, k);
        }}},
      {"fault.stuck_program",
       {"ADDRESS:MASK (hex): those bits will not program",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          add_stuck(f, parse_stuck(v, true, k), k);
        }}},
      {"fault.stuck_erase",
       {"ADDRESS:MASK (hex): those bits will not erase",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          add_stuck(f, parse_stuck(v, false, k), k);
        }}},
      {"fault.stale_byte",
       {"a byte (hex) waiting on the EC data port at power-on, or off",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          if (v == "off") {
            f.stale_byte = false;
          } else {
            f.stale_byte = true;
            f.stale_value = parse_byte(v, k);
          }
        }}},
      {"fault.die_after",
       {"the machine stops answering after this many accesses (decimal, 0 never); once: "
        "ecsim power-cycle brings it back",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          f.die_after = parse_decimal(v, k);
        }}},
      {"fault.host_dies_after",
       {"the program on sim:DIR is killed after this many accesses, the machine saved as it "
        "stands (decimal, 0 never)",
        [](sim::Faults& f, const std::string& v, const std::string& k) {
          f.host_dies_after = parse_decimal(v, k);
        }}},
      {"fault.clear",
       {"any value: remove every fault",
        [](sim::Faults& f, const std::string&, const std::string&) { f = sim::Faults{}; }}},
  };
  return settings;
}

}  // namespace

uint32_t parse_hex(const std::string& text, unsigned bits, const std::string& what) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  }
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw Error(what + " must be a hexadecimal number, not '" + text + "'");
  }
  const uint64_t value = std::stoull(digits, nullptr, 16);
  if (bits < 32 && value >= (uint64_t{1} << bits)) {
    throw Error(what + " '" + text + "' does not fit in " + std::to_string(bits) + " bits");
  }
  return static_cast<uint32_t>(value);
}

bool parse_on_off(const std::string& text, const std::string& what) {
  return parse_flag(text, what);
}

void apply_fault_setting(sim::Faults& faults, const std::string& key, const std::string& value) {
  const auto& settings = fault_settings();
  auto it = settings.find(key);
  if (it == settings.end()) throw Error("unknown fault setting '" + key + "'");
  it->second.apply(faults, value, key);
}

std::vector<std::string> live_setting_keys() {
  std::vector<std::string> keys;
  for (const auto& [key, setting] : config_settings())
    if (setting.live) keys.push_back(key);
  return keys;
}

void apply_live_setting(Config& config, const std::string& key, const std::string& value) {
  const auto& settings = config_settings();
  auto it = settings.find(key);
  if (it == settings.end() || !it->second.live) {
    std::string taken;
    for (const std::string& k : live_setting_keys()) taken += ", " + k;
    const bool known = it != settings.end() || key == "preset" || key == "image";
    throw Error((known ? "'" + key + "' is fixed when the machine is made (ecsim new DIR --set " +
                             key + "=...)"
                       : "unknown setting '" + key + "'") +
                "; ecsim set takes fault.KEY (ecsim settings lists them), log" + taken);
  }
  Options options;
  options.config = config;
  it->second.apply(options, value, key);
  config = options.config;
}

void apply_setting(Options& options, const std::string& key, const std::string& value) {
  if (key.rfind("fault.", 0) == 0) {
    apply_fault_setting(options.faults, key, value);
    return;
  }
  if (key == "preset") {
    options.preset = value;
    return;
  }
  if (key == "image") {
    options.image = value;
    return;
  }
  if (key == "log") {
    options.log = parse_flag(value, key);
    return;
  }
  const auto& settings = config_settings();
  auto it = settings.find(key);
  if (it == settings.end()) throw Error("unknown machine setting '" + key + "'");
  it->second.apply(options, value, key);
}

std::vector<SettingLine> setting_lines() {
  std::vector<SettingLine> lines = {
      {"preset", "NAME", "flash chip preset (see presets)"},
      {"image", "FILE", "image loaded at flash address 0"},
      {"log", "on|off", "runs leave their decoded event log in DIR/log.txt (also with ecsim set)",
       false, true},
  };
  for (const auto& [key, setting] : config_settings()) {
    lines.push_back({key, "...",
                     std::string(setting.help) + (setting.live ? " (also with ecsim set)" : ""),
                     false, setting.live});
  }
  for (const auto& [key, setting] : fault_settings())
    lines.push_back({key, "...", setting.help, true, true});
  return lines;
}

std::string settings_help() {
  std::string text;
  for (const SettingLine& line : setting_lines())
    text += line.key + "=" + line.form + "  " + line.meaning + "\n";
  return text;
}

}  // namespace sim
