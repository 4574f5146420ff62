// The EC chip probe and the SPI identification against the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ec/flash_protocol.h"
#include "qvx/chips/flash_chips.h"
#include "qvx/identify/chip_id.h"
#include "qvx/identify/spi_device_id.h"
#include "qvx/wire/follow_mode.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_preset_rows.h"
#include "tests/support/qvx_test_env.h"

namespace tests {
namespace {

using texts::printed;
using texts::raw;

// The identification bytes as printed, one print each.
std::string id_bytes(const std::vector<unsigned>& bytes) {
  std::string text;
  for (const unsigned byte : bytes) text += printed("qvx.identify.id_byte", byte);
  return text;
}

struct ProbeCase {
  std::string sio;
  uint16_t chip_id;
  bool open_at_reset;
  uint16_t expected_id;
  uint8_t expected_port;
};

TEST(ChipProbe, FindsTheChipWhereItAnswers) {
  const ProbeCase cases[] = {
      {"2e", 0x8528, true, 0x8528, 0x2E},  {"4e", 0x5D14, true, 0x5D14, 0x4E},
      {"2e", 0x6E52, false, 0x6E52, 0x2E},  // closed until the key: proves the key is written
      {"4e", 0x8987, false, 0x8987, 0x4E}, {"none", 0x8528, true, 0xFFFF, 0x4E},
      {"2e", 0x1234, true, 0xFFFF, 0x4E},  // a family qvx does not know
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.sio + " " + std::to_string(c.chip_id));
    sim::Options options;
    options.sio = c.sio;
    options.config.chip_id = c.chip_id;
    options.config.config_open_at_reset = c.open_at_reset;
    QvxSim s(options, kFrontEnd);
    EXPECT_EQ(qvx::read_chip_id(s.env), c.expected_id);
    EXPECT_EQ(s.env.chip_id, c.expected_id);
    EXPECT_EQ(s.env.sio_config_port, c.expected_port);
    s.sim.expect_no_violations();
  }
}

TEST(ChipProbe, KeyAndRegisterReadsOnTheWire) {
  // Found on 0x2E: its key, one register read (first family code 0x5D
  // matches), then 0x20 and 0x21; 0x4E never sees its key.
  sim::Options options;
  options.config.chip_id = 0x5D15;
  QvxSim s(options, kFrontEnd);
  qvx::read_chip_id(s.env);
  EXPECT_EQ(s.ports.writes_to(0x2E),
            (std::vector<uint8_t>{0x87, 0x01, 0x55, 0x55, 0x20, 0x20, 0x21}));
  EXPECT_TRUE(s.ports.writes_to(0x4E).empty());

  // Neither port: five register reads on each, after each port's key.
  sim::Options none;
  none.sio = "none";
  QvxSim n(none, kFrontEnd);
  qvx::read_chip_id(n.env);
  const std::vector<uint8_t> probe = {0x20, 0x20, 0x20, 0x20, 0x20};
  std::vector<uint8_t> on2e = {0x87, 0x01, 0x55, 0x55};
  on2e.insert(on2e.end(), probe.begin(), probe.end());
  std::vector<uint8_t> on4e = {0x87, 0x01, 0x55, 0xAA};
  on4e.insert(on4e.end(), probe.begin(), probe.end());
  EXPECT_EQ(n.ports.writes_to(0x2E), on2e);
  EXPECT_EQ(n.ports.writes_to(0x4E), on4e);
}

// Enters flash mode the plain way, identifies, leaves.
void identify(QvxSim& s) {
  qvx::send_ec_cmd(s.env, ec::EC_CMD_ENTER_FLASH);
  ASSERT_EQ(qvx::read_ec_data(s.env), ec::EC_FLASH_ACK);
  qvx::read_spi_device_id(s.env);
  ASSERT_FALSE(s.env.channel.stopped());
  qvx::send_ec_cmd(s.env, ec::EC_CMD_EXIT_FLASH);
}

TEST(Identification, DeviceAndVendorLinePerPreset) {
  for (const QvxPresetRow& c : qvx_preset_rows()) {
    SCOPED_TRACE(c.preset);
    QvxSim s(preset_options(c.preset), kFrontEnd);
    s.env.sst_aai_byte = !c.sst_aai_byte;  // the RES path must set it either way
    identify(s);
    const std::string trace = s.out();
    EXPECT_EQ(trace.find(raw("qvx.identify.follow_enter") + raw("qvx.identify.device_id_head")), 0u)
        << trace;
    EXPECT_NE(trace.find(raw("qvx.identify.follow_exit")), std::string::npos);
    if (c.res_path) {
      EXPECT_EQ(s.env.sst_aai_byte, c.sst_aai_byte);
      // 0xAB and its three dummy bytes went out.
      EXPECT_NE(trace.find(id_bytes({0, 0, 0, 0}) + raw("qvx.identify.id_break")),
                std::string::npos)
          << trace;
    } else {
      EXPECT_EQ(s.env.sst_aai_byte, !c.sst_aai_byte);  // the JEDEC path leaves it alone
      EXPECT_EQ(trace.find(raw("qvx.identify.id_break")), std::string::npos) << trace;
    }
    s.console.clear_events();
    qvx::show_device_id(s.env);
    qvx::show_spi_vendor(s.env);
    EXPECT_EQ(s.out(), std::string(c.device_line) + c.vendor_line);
    const auto& events = s.console.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, tests::ConsoleEvent::Kind::kCursor);
    EXPECT_EQ(events[0].row, 3u);
    EXPECT_EQ(events[2].kind, tests::ConsoleEvent::Kind::kCursor);
    EXPECT_EQ(events[2].row, 4u);
    s.sim.expect_no_violations();
    EXPECT_FALSE(s.sim.machine().flash_mode());
  }
}

// Every preset of the simulated notebook is covered on qvx's side: the
// maker it identifies as has a row in qvx's chip table (one that names the
// vendor), and the test rows give its identification lines and its wire
// (the wire tables run every row), so a new preset without them fails here.
TEST(PresetCoverage, EveryPresetHasAQvxRowAWireExpectationAndAVendorLine) {
  const std::vector<std::string> presets = sim::preset_names();
  for (const std::string& preset : presets) {
    SCOPED_TRACE(preset);
    const QvxPresetRow* row = qvx_preset_row(preset);
    ASSERT_NE(row, nullptr) << "no row in tests/support/qvx_preset_rows.cpp";
    EXPECT_STRNE(row->device_line, "");
    EXPECT_STRNE(row->vendor_line, "");
    QvxSim s(preset_options(preset), kFrontEnd);
    identify(s);
    EXPECT_NE(qvx::flash_chip(s.env.spi_device_id[0]).vendor, nullptr)
        << "no row in qvx/chips/flash_chips.cpp for what this preset identifies as";
  }
  for (const QvxPresetRow& row : qvx_preset_rows()) {
    EXPECT_NE(std::find(presets.begin(), presets.end(), row.preset), presets.end())
        << row.preset << ": a row for a preset the simulator does not have";
  }
}

TEST(Identification, ResPathReadsSixteenBytes) {
  QvxSim s(preset_options("qve-eflash-b"), kFrontEnd);
  identify(s);
  const uint8_t expected[16] = {0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.env.spi_device_id[i], expected[i]) << i;
  const std::string& id_break = raw("qvx.identify.id_break");
  EXPECT_NE(
      s.out().find(id_break + id_bytes({0xff, 0xff, 0xfe, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}) +
                   id_break),
      std::string::npos)
      << s.out();
  // Two FOLLOW_DISABLE at the end of the RES path: its own and the final one.
  const auto commands = s.ports.writes_to(0x66);
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], ec::FOLLOW_DISABLE);
}

TEST(Identification, UnknownManufacturerPrintsNoVendorLine) {
  DecodingBus bus;
  StepClock clock;
  TestEnv t(bus, clock);
  t.env.spi_device_id[0] = 0x12;
  qvx::show_spi_vendor(t.env);
  EXPECT_EQ(t.console.output(), "");
  t.env.spi_device_id[0] = 0x1F;
  qvx::show_spi_vendor(t.env);
  EXPECT_EQ(t.console.output(), printed("qvx.identify.spi_vendor", "Atmel "));
}

TEST(Identification, SilentEcStopsTheReadWithATimeout) {
  QvxSim s({}, kFrontEnd);
  s.sim.machine().faults().ec_silent = true;
  qvx::read_spi_device_id(s.env);
  EXPECT_TRUE(s.env.channel.stopped());
  EXPECT_EQ(s.out().find(raw("qvx.identify.device_id_head")), std::string::npos);
}

}  // namespace
}  // namespace tests
