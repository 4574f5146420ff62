// A machine saved by an earlier build loads in this one: the fixtures under
// tests/fixtures/machines were saved by the build that first wrote their
// format version and are never re-saved. A field added since takes its
// default; a field this build does not know (a newer build's) is refused,
// naming it and the format version, never dropped unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/host/sim_machine.h"
#include "sim/host/state_json.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = EC_MACHINE_FIXTURES;

std::map<std::string, std::string> shown(const sim::SimMachine& machine) {
  std::map<std::string, std::string> fields;
  for (const auto& [key, value] : machine.describe_fields()) fields[key] = value;
  return fields;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// v1-c2-page32: `ecsim new DIR --flash c2-page32 --ssid 4A21 --image IMG
// --set status=0c --set fault.stuck_busy=1 --set fault.die_after=99
// --set fault.stuck_program=1234:0f --set ec_version=FIX1`, IMG byte i
// being (7 i + 3) mod 256.
TEST(MachineUpgrade, AMachineSavedByTheFirstVersionOneBuildLoadsWithItsState) {
  const fs::path dir = kFixtures / "v1-c2-page32";
  auto machine = sim::SimMachine::load(dir);
  const std::map<std::string, std::string> expected = {
      {"preset", "c2-page32"},
      {"jedec", "c2 22 10"},
      {"flash_size", "65536"},
      {"ssid", "0x4a21"},
      {"ec_version", "FIX1"},
      {"spi_status", "0x0d"},
      {"faults", "stuck_busy,stuck_program=0x1234:0x0f,die_after=99"},
      {"powered_off", "0"},
      {"violations", "0"},
      {"log", "off"},
  };
  const auto fields = shown(*machine);
  for (const auto& [key, value] : expected) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(fields.count(key));
    EXPECT_EQ(fields.at(key), value);
  }
  const uint8_t* flash = machine->machine().flash();
  for (uint32_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(flash[i], static_cast<uint8_t>(i * 7 + 3)) << "flash byte " << i;
  }
}

// The fixture with keys taken out, as a build before those fields wrote
// it: each takes the value a new machine has.
TEST(MachineUpgrade, FieldsAMachineWasSavedWithoutTakeTheirDefaults) {
  const fs::path dir = kFixtures / "v1-c2-page32";
  const std::vector<uint8_t> flash = read_bytes(dir / "flash.bin");
  const nlohmann::json saved = nlohmann::json::parse(read_text(dir / "machine.json"));

  sim::Options options;
  options.preset = "c2-page32";
  const auto fresh = shown(*sim::SimMachine::create(options));

  struct Case {
    std::vector<std::string> removed;  // JSON pointers
    const char* field;                 // the `ecsim show` line that falls back
  };
  const Case cases[] = {
      {{"/faults/stuck_busy", "/faults/die_after", "/faults/stuck_count"}, "faults"},
      {{"/faults"}, "faults"},
      {{"/config/ssid"}, "ssid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed[0]);
    nlohmann::json older = saved;
    for (const std::string& pointer : c.removed) {
      const nlohmann::json::json_pointer at(pointer);
      older[at.parent_pointer()].erase(at.back());
    }
    auto machine = sim::SimMachine::from_saved(older.dump(), flash, dir);
    const auto fields = shown(*machine);
    EXPECT_EQ(fields.at(c.field), fresh.at(c.field));
    EXPECT_NE(fields.at(c.field), shown(*sim::SimMachine::load(dir)).at(c.field));
    EXPECT_EQ(fields.at("preset"), "c2-page32");
  }
  // Just one fault taken out: the others stay as saved.
  nlohmann::json older = saved;
  older["faults"].erase("die_after");
  EXPECT_EQ(shown(*sim::SimMachine::from_saved(older.dump(), flash, dir)).at("faults"),
            "stuck_busy,stuck_program=0x1234:0x0f");
}

TEST(MachineUpgrade, AFieldThisBuildDoesNotKnowIsRefusedByName) {
  const fs::path dir = kFixtures / "v1-c2-page32";
  const std::vector<uint8_t> flash = read_bytes(dir / "flash.bin");
  const nlohmann::json saved = nlohmann::json::parse(read_text(dir / "machine.json"));
  const std::string version = std::to_string(sim::kMachineFormatVersion);
  struct Case {
    const char* pointer;
    const char* named;
  };
  const Case cases[] = {
      {"/faults/drop_every", "machine.json.faults: \"drop_every\" is not a field"},
      {"/config/fan_speed", "machine.json.config: \"fan_speed\" is not a field"},
      {"/state/spi/quad_mode", "machine.json.state.spi: \"quad_mode\" is not a field"},
      {"/state/battery", "machine.json.state: \"battery\" is not a field"},
      {"/thermal", "machine.json: \"thermal\" is not a field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer);
    nlohmann::json newer = saved;
    newer[nlohmann::json::json_pointer(c.pointer)] = 3;
    try {
      sim::SimMachine::from_saved(newer.dump(), flash, dir);
      ADD_FAILURE() << "loaded";
    } catch (const sim::Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.named), std::string::npos) << what;
      EXPECT_NE(what.find("machine format version " + version), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

}  // namespace
