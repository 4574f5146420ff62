/*
 * Builds a SimMachine from options, from saved files or from another machine, saves it as JSON
 * plus a flash image, and lists its state as key=value pairs. create, from_saved and restarted all
 * end in the private constructor, which joins the core machine to the flash buffer and the
 * recorder. save and from_saved go through the same visit lists, one with JsonWriter and the other
 * with JsonReader, so a field added to a list is both written and read. Bad input is reported as
 * Error.
 */
#include "sim/host/sim_machine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sim/host/bounded_read.h"
#include "sim/host/kept_text.h"
#include "sim/host/machine_files.h"
#include "sim/host/state_json.h"

namespace sim {
namespace {

constexpr const char* kFormat = "ec-simulated-notebook";
constexpr int kFormatVersion = kMachineFormatVersion;

// `digits` is a minimum that does not count the "0x": hex(0x2e) gives "0x2e" and hex(0x2e, 4)
// gives "0x002e".
std::string hex(uint32_t value, int digits = 0) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*x", digits, value);
  return buffer;
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // before the call.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Lower-casing comes first so that one prefix test also covers "0X": "0X2E" becomes "0x2e", then
// "2e". A result of 0 means no Super I/O, which describe_fields shows as "none".
uint16_t parse_sio(const std::string& text) {
  std::string t = lower(text);
  if (t.rfind("0x", 0) == 0) t = t.substr(2);
  if (t == "2e") return 0x2E;
  if (t == "4e") return 0x4E;
  if (t == "none" || t == "0") return 0;
  throw Error("Super I/O position must be 2e, 4e or none, not '" + text + "'");
}

const sim::ChipPreset& preset_by_name(const std::string& name) {
  if (name.empty()) return *sim::default_chip_preset();
  const sim::ChipPreset* chip = sim::find_chip_preset(name.c_str());
  if (!chip) throw Error("unknown flash preset '" + name + "' (ecsim presets lists them)");
  return *chip;
}

std::string jedec_text(const sim::ChipPreset& chip) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02x %02x %02x", chip.jedec[0], chip.jedec[1],
                chip.jedec[2]);
  return buffer;
}

// The faults that are set, as Faults::describe names them, comma-separated.
std::string faults_text(const sim::Faults& f) {
  // The visitor handed to Faults::describe: each method formats one kind of fault, and add puts a
  // comma before every part but the first. The calls to sim::hex are qualified because the member
  // named hex hides the free function. For example, hex_pair("x", 0x1f0, 3, 2) adds
  // "x=0x1f0:0x03".
  struct Out {
    std::string text;
    void add(const std::string& part) { text += (text.empty() ? "" : ",") + part; }
    void flag(const char* name) { add(name); }
    void word(const char* name, const char* word) { add(std::string(name) + "=" + word); }
    void word_hex(const char* name, const char* word, uint32_t value, int digits) {
      add(std::string(name) + "=" + word + ":" + sim::hex(value, digits));
    }
    void decimal(const char* name, uint64_t value) {
      add(std::string(name) + "=" + std::to_string(value));
    }
    void hex(const char* name, uint32_t value, int digits) {
      add(std::string(name) + "=" + sim::hex(value, digits));
    }
    void hex_pair(const char* name, uint32_t first, uint32_t second, int digits) {
      add(std::string(name) + "=" + sim::hex(first) + ":" + sim::hex(second, digits));
    }
  } out;
  f.describe(out);
  return out.text.empty() ? "none" : out.text;
}

}  // namespace

void check_faults_fit(const sim::Faults& faults, const sim::ChipPreset& chip) {
  // The second bound keeps the loop inside the stuck array even when stuck_count is larger than
  // the array.
  for (uint8_t i = 0; i < faults.stuck_count && i < sim::kMaxStuckBits; ++i) {
    const sim::StuckBits& stuck = faults.stuck[i];
    // Addresses start at 0, so one equal to chip.size is already past the end.
    if (stuck.address < chip.size) continue;
    throw Error(std::string(stuck.will_not_program ? "fault.stuck_program" : "fault.stuck_erase") +
                "=" + hex(stuck.address) + " is past the end of the " + std::to_string(chip.size) +
                "-byte flash of preset " + chip.name + ": it could never fire");
  }
}

bool chip_needs_flash_prep(uint16_t chip_id) {
  for (const uint16_t id : kChipsWantingPrep) {
    if (id == chip_id) return true;
  }
  return false;
}

// flash must already have its final size: the machine is given the address of the flash_ buffer,
// so flash_ must not be resized afterwards. The observer is likewise the address of a member,
// which stays valid because the class cannot be copied and is held through unique_ptr.
// options.preset, image, sio and log are not read here; callers resolve them first.
SimMachine::SimMachine(const Options& options, const sim::ChipPreset& chip,
                       std::vector<uint8_t> flash)
    : preset_(chip.name), flash_(std::move(flash)) {
  sim::Config config = options.config;
  // Replaces whatever chip the options carried, so the configuration and preset_ name the same
  // one.
  config.chip = &chip;
  machine_ = std::make_unique<sim::Machine>(config, options.faults, flash_.data(),
                                            static_cast<uint32_t>(flash_.size()));
  record_ = std::make_unique<RunRecord>(chip);
  recorder_.chain(record_.get());
  machine_->set_observer(&recorder_);
}

std::unique_ptr<SimMachine> SimMachine::restarted() const {
  Options options;
  options.config = machine_->config();
  options.faults = machine_->faults();
  // A copy, so the old and the new machine do not share flash memory.
  std::vector<uint8_t> flash(machine_->flash(), machine_->flash() + machine_->flash_size());
  auto fresh =
      std::unique_ptr<SimMachine>(new SimMachine(options, machine_->chip(), std::move(flash)));
  // Options has no place for the flash chip's status, so what lasts is carried over once the new
  // machine exists. The log switch follows for the same reason: the constructor does not read
  // options.log.
  fresh->machine_->spi().take_lasting_status(machine_->spi());
  fresh->record_->set_log(record_->log_enabled());
  return fresh;
}

std::unique_ptr<SimMachine> SimMachine::create(const Options& options) {
  const sim::ChipPreset& chip = preset_by_name(options.preset);
  check_faults_fit(options.faults, chip);
  Options resolved = options;
  resolved.config.sio_port = parse_sio(options.sio);
  // The list only ever turns preparation on. A chip outside it keeps what the options asked for,
  // while 0x5D14 gets it even if the options said false.
  if (chip_needs_flash_prep(resolved.config.chip_id)) resolved.config.prep_required = true;
  uint64_t image_size = options.image_bytes.size();
  std::vector<uint8_t> image =
      options.image.empty() ? options.image_bytes
                            : read_regular_file(options.image, "image file", chip.size, image_size);
  // This must come before the copy below, which writes into flash without a bound of its own.
  if (image_size > chip.size) {
    throw Error("image of " + std::to_string(image_size) + " bytes does not fit the " +
                std::to_string(chip.size) + "-byte flash of preset " + chip.name);
  }
  // Bytes the image does not cover stay 0xFF, the erased state of flash: a three-byte image leaves
  // everything from address 3 up erased.
  std::vector<uint8_t> flash(chip.size, 0xFF);
  std::copy(image.begin(), image.end(), flash.begin());
  auto machine = std::unique_ptr<SimMachine>(new SimMachine(resolved, chip, std::move(flash)));
  machine->record_->set_log(options.log);
  return machine;
}

bool SimMachine::is_machine_dir(const std::filesystem::path& dir) {
  return machine_files_present(dir);
}

std::unique_ptr<SimMachine> SimMachine::load(const std::filesystem::path& dir) {
  if (!is_machine_dir(dir)) {
    throw Error("'" + dir.string() +
                "' is not a simulated machine (no machine.json and flash.bin)");
  }
  MachineFiles files = read_machine_files(dir);
  // Only the flash member is moved from, so state_text is still whole when it is read.
  return from_saved(files.state_text, std::move(files.flash), dir);
}

// Checks go from the outside in: format and version, preset, config and faults, flash size, then
// the machine's state. The machine is returned only after all have passed; a throw on the way
// destroys the partly loaded one.
std::unique_ptr<SimMachine> SimMachine::from_saved(const std::string& state_text,
                                                   std::vector<uint8_t> flash,
                                                   const std::filesystem::path& dir) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(state_text);
  } catch (const nlohmann::json::exception& e) {
    throw Error("'" + (dir / "machine.json").string() + "' does not parse: " + e.what());
  }
  const std::string where = (dir / "machine.json").string();
  try {
    if (!doc.is_object() || doc.value("format", "") != kFormat) {
      throw Error("'" + where + "' is not a simulated machine description");
    }
    if (doc.value("version", 0) != kFormatVersion) {
      throw Error("'" + where + "' has an unsupported version");
    }
    Options options;
    // The "?" stands in for a missing preset, because an empty name would quietly select the
    // default chip.
    const sim::ChipPreset& chip = preset_by_name(doc.value("preset", std::string("?")));
    JsonReader reader(doc, where);
    ConfigFields config{options.config};
    FaultFields faults{options.faults};
    // These keys are read straight from doc, so the reader has to be told of them or
    // refuse_unknown would reject every saved file.
    for (const char* header : {"format", "version", "preset", "state", "bench"})
      reader.know(header);
    reader.group("config", config);
    try {
      reader.group("faults", faults);
    } catch (const Error& e) {
      const std::string what = e.what();
      // FaultFields throws messages that start with "faults.", such as "faults.ack is not 0, 1 or
      // 2", and these need the file name added. JsonReader's own messages already begin with it
      // and pass through unchanged.
      if (what.rfind("faults.", 0) != 0) throw;
      throw Error("'" + where + "' holds a state the machine cannot be in: " + what);
    }
    // Must follow both groups, since a key counts as known only once it has been asked for.
    reader.refuse_unknown();
    if (flash.size() != chip.size) {
      throw Error("'" + (dir / "flash.bin").string() + "' holds " + std::to_string(flash.size()) +
                  " bytes; the " + chip.name + " flash has " + std::to_string(chip.size));
    }
    auto machine = std::unique_ptr<SimMachine>(new SimMachine(options, chip, std::move(flash)));
    machine->machine_->set_observer(nullptr);  // loading replays no events
    if (!doc.contains("state")) throw Error(where + ": missing \"state\"");
    JsonReader state(doc.at("state"), where + ".state");
    machine->machine_->visit_state(state);
    state.refuse_unknown();
    // Asked once all fields are in, because JsonReader checks each number only against its own
    // type, not against the other fields.
    if (const char* problem = machine->machine_->state_problem()) {
      throw Error("'" + where + "' holds a state the machine cannot be in: " + problem);
    }
    machine->machine_->state_loaded();
    // Optional: without it the machine keeps the new run record the constructor made.
    if (doc.contains("bench")) {
      machine->record_->from_json_text(doc.at("bench").dump(), where + ".bench");
    }
    // Connected again only now, so that the recorder sees what happens after loading.
    machine->machine_->set_observer(&machine->recorder_);
    return machine;
  } catch (const nlohmann::json::exception& e) {
    // A field of the wrong JSON type where a string or object belongs.
    throw Error("'" + where + "' is not a simulated machine description: " + e.what());
  }
}

void SimMachine::save(const std::filesystem::path& dir) const {
  // Visiting needs mutable access because JsonReader writes through the same lists; JsonWriter
  // only reads the fields.
  auto& m = const_cast<sim::Machine&>(*machine_);
  nlohmann::json doc = nlohmann::json::object();
  doc["format"] = kFormat;
  doc["version"] = kFormatVersion;
  doc["preset"] = preset_;
  JsonWriter writer(doc);
  sim::Config config = m.config();
  sim::Faults faults = m.faults();
  ConfigFields config_fields{config};
  FaultFields fault_fields{faults};
  writer.group("config", config_fields);
  // FaultFields repeats its checks while writing, so an ack above 2 or too many stuck bits throws
  // here, before any file is written.
  writer.group("faults", fault_fields);
  nlohmann::json state = nlohmann::json::object();
  JsonWriter state_writer(state);
  m.visit_state(state_writer);
  doc["state"] = state;
  // Parsed back from text so that the record is nested as JSON rather than stored as one string;
  // from_saved does the reverse with dump().
  doc["bench"] = nlohmann::json::parse(record_->to_json_text());

  write_machine_files(dir, m.flash(), m.flash_size(), doc.dump(1) + "\n");
}

std::string SimMachine::describe() const {
  std::string text;
  for (const auto& [key, value] : describe_fields()) text += key + "=" + value + "\n";
  return text;
}

std::vector<std::pair<std::string, std::string>> SimMachine::describe_fields() const {
  const sim::Machine& m = *machine_;
  const sim::ChipPreset& chip = m.chip();
  std::vector<std::pair<std::string, std::string>> fields;
  auto line = [&fields](const std::string& key, const std::string& value) {
    fields.emplace_back(key, value);
  };
  const bool channel = m.ec_channel_active();
  // Shows the ports only while the channel is active; the next two lines give them in either case.
  line("ec_channel", channel ? hex(m.ec_data_port()) + "/" + hex(m.ec_command_port()) : "off");
  line("ec_data_port", hex(m.ec_data_port()));
  line("ec_command_port", hex(m.ec_command_port()));
  line("ec_channel_active", channel ? "1" : "0");
  line("flash_mode", m.flash_mode() ? "1" : "0");
  line("powered_off", m.powered_off() ? "1" : "0");
  line("violations", std::to_string(m.violation_count()));
  line("chip_id", hex(m.config().chip_id, 4));
  line("sio_port", m.config().sio_port ? hex(m.config().sio_port) : "none");
  line("config_mode", m.superio().config_open() ? "open" : "closed");
  line("ec_present", m.config().ec_present ? "1" : "0");
  line("preset", preset_);
  line("jedec", jedec_text(chip));
  line("flash_size", std::to_string(chip.size));
  line("spi_status", hex(m.spi().peek_status(), 2));
  line("spi_status2", hex(m.spi().status2(), 2));
  line("ssid", hex(m.config().ssid, 4));
  line("ec_version", shown_text(std::string(
                         reinterpret_cast<const char*>(m.ec().ec_space() + 0xD8),
                         strnlen(reinterpret_cast<const char*>(m.ec().ec_space() + 0xD8), 8))));
  line("bram_version", hex(m.bram(0x10), 2) + "/" + hex(m.bram(0x11), 2));
  // The order must match the numbering of the outcome values. The mask keeps the index within the
  // four names, so a value of 4 would show as "none".
  const char* outcomes[] = {"none", "begun", "failed", "done"};
  line("ec_outcome", outcomes[static_cast<int>(m.ec().outcome()) & 3]);
  line("ec_resets", std::to_string(m.ec().resets()));
  line("keyboard_enabled", m.kbc().keyboard_enabled() ? "1" : "0");
  line("pic_mask", hex(m.pic_mask(), 2));
  line("port_302_writes", std::to_string(m.port_302_writes()));
  line("port_303_writes", std::to_string(m.port_303_writes()));
  line("dead", m.dead() ? "1" : "0");
  line("accesses", std::to_string(m.access_count()));
  line("modelled_time_us", std::to_string(m.now_us()));
  line("faults", faults_text(m.faults()));
  line("log", record_->log_enabled() ? "on" : "off");
  return fields;
}

std::vector<std::string> preset_names() {
  size_t count = 0;
  const sim::ChipPreset* presets = sim::chip_presets(&count);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.push_back(presets[i].name);
  return names;
}

std::string presets_text() {
  size_t count = 0;
  const sim::ChipPreset* presets = sim::chip_presets(&count);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    char buffer[512];
    // Sizes are shown in whole KB, so 131072 bytes prints as 128. The first preset is labelled the
    // default, which must agree with default_chip_preset, the one an empty name selects.
    std::snprintf(buffer, sizeof buffer, "%-13s %s %5u KB  %s%s\n", presets[i].name,
                  jedec_text(presets[i]).c_str(), presets[i].size / 1024, presets[i].description,
                  i == 0 ? " (default)" : "");
    text += buffer;
  }
  return text;
}

}  // namespace sim
