// The settings file of the simulator-linked UEFI test image: what it
// accepts, and that anything else is refused with the line named.
#include <gtest/gtest.h>

#include <string>

#include "platform/uefi/trellictool_uefi/sim_settings.h"
#include "sim/core/setting_table.h"
#include "sim/host/settings.h"
#include "sim/host/state_json.h"

namespace tests {
namespace {

// Feeds settings text from memory to parse_sim_settings and checks the SimSettings it fills in.
// Each test starts from a default-constructed object and goes through this helper, which returns
// the parser's verdict and, when asked, its message as a string. Accepted text is judged by the
// resulting fields, refused text by the verdict and the line number in the message.
bool parse(const std::string& text, platform::uefi::SimSettings& settings,
           std::string* error = nullptr) {
  // Zero-filled, so the copy into error is a valid empty string even when the parser writes no
  // message.
  char buffer[160] = {};
  const bool ok = platform::uefi::parse_sim_settings(text.data(), text.size(), settings, buffer,
                                                     sizeof(buffer));
  if (error) *error = buffer;
  return ok;
}

TEST(SimSettings, AnEmptyFileKeepsTheDefaults) {
  platform::uefi::SimSettings s;
  ASSERT_TRUE(parse("", s));
  ASSERT_TRUE(parse("\n  # only a comment\r\n\r\n", s));
  EXPECT_EQ(s.chip, nullptr);
  EXPECT_EQ(s.fill, 0xFF);
  EXPECT_STREQ(s.flash_out, "simflash.bin");
  EXPECT_STREQ(s.image, "");
  EXPECT_FALSE(s.faults.ec_silent);
  EXPECT_EQ(s.faults.stuck_count, 0);
}

TEST(SimSettings, ReadsEveryKey) {
  const std::string preset = sim::default_chip_preset()->name;
  platform::uefi::SimSettings s;
  ASSERT_TRUE(parse("preset=" + preset +
                        "\r\nfill = 5a  # old firmware\nflash_out=out.bin\nimage=old.bin\n"
                        "fault.ack=missing\nfault.stuck_busy=1\nfault.stuck_program=0x9123:0c\n"
                        "fault.stuck_program=17fff:80\nssid=5678\n",
                    s));
  EXPECT_EQ(s.chip, sim::find_chip_preset(preset.c_str()));
  EXPECT_EQ(s.fill, 0x5A);
  EXPECT_STREQ(s.flash_out, "out.bin");
  EXPECT_STREQ(s.image, "old.bin");
  EXPECT_EQ(s.config.ssid, 0x5678);
  EXPECT_EQ(s.faults.ack, sim::AckFault::kMissing);
  EXPECT_TRUE(s.faults.stuck_busy);
  ASSERT_EQ(s.faults.stuck_count, 2);
  EXPECT_EQ(s.faults.stuck[0].address, 0x9123u);
  EXPECT_EQ(s.faults.stuck[0].mask, 0x0C);
  EXPECT_TRUE(s.faults.stuck[0].will_not_program);
  EXPECT_EQ(s.faults.stuck[1].address, 0x17FFFu);
  EXPECT_EQ(s.faults.stuck[1].mask, 0x80);
}

TEST(SimSettings, RefusesWhatItDoesNotUnderstandNamingTheLine) {
  const char* bad[] = {
      "preset=no-such-chip",
      "fill=100",
      "fill=",
      "fill=zz",
      "fault.ack=sometimes",
      "fault.stuck_program=1000",
      "fault.stuck_program=1000:00",
      "fault.stuck_program=1000000:01",
      "fault=stuck-busy",  // the names are ecsim's: fault.KEY=VALUE
      "log=on",            // a machine directory's, which the image has not
      "sio=4e",
      "colour=blue",
      "just words",
      "flash_out=",
      "image=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    platform::uefi::SimSettings s;
    std::string error;
    EXPECT_FALSE(parse(std::string("# first\n") + line + "\n", s, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(SimSettings, RefusesMoreStuckBitsThanTheMachineHolds) {
  std::string text;
  for (int i = 0; i <= sim::kMaxStuckBits; ++i)
    text += "fault.stuck_program=" + std::to_string(i) + ":01\n";
  platform::uefi::SimSettings s;
  EXPECT_FALSE(parse(text, s));
}

// Every name of the shared table that both ecsim and the image take means
// the same in both: the same values accepted, the same machine built.
std::string saved(sim::Config config, sim::Faults faults) {
  nlohmann::json json;
  sim::JsonWriter writer(json["config"]);
  sim::ConfigFields{config}.visit(writer);
  sim::JsonWriter fault_writer(json["faults"]);
  sim::FaultFields{faults}.visit(fault_writer);
  return json.dump();
}

TEST(SimSettings, EveryNameMeansWhatEcsimTakesItToMean) {
  const char* values[] = {"1",         "0",       "off",     "on",       "yes",  "5a",
                          "0x12",      "1234",    "300",     "31",       "abc",  "1000:0c",
                          "17fff:80",  "1000:00", "missing", "wrong",    "none", "EC02.00",
                          "123456789", "1,2,3",   "",        "fffffffff"};
  size_t count = 0;
  const sim::SettingEntry* entries = sim::setting_entries(count);
  size_t compared = 0;
  for (size_t i = 0; i < count; ++i) {
    const sim::SettingEntry& entry = entries[i];
    if (entry.takers != sim::kTakenByBoth || entry.apply == nullptr) continue;
    for (const char* value : values) {
      SCOPED_TRACE(std::string(entry.key) + "=" + value);
      sim::Options options;
      bool host_took = true;
      try {
        sim::apply_setting(options, entry.key, value);
      } catch (const sim::Error&) {
        host_took = false;
      }
      platform::uefi::SimSettings s;
      const bool image_took = parse(std::string(entry.key) + "=" + value + "\n", s);
      ASSERT_EQ(host_took, image_took);
      if (host_took) {
        EXPECT_EQ(saved(options.config, options.faults), saved(s.config, s.faults));
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, count);  // most names take some of the values
}

TEST(SimSettings, EveryNameIsInTheTableOnceAndTakenBySomeone) {
  size_t count = 0;
  const sim::SettingEntry* entries = sim::setting_entries(count);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(entries[i].key);
    const std::string key = entries[i].key;
    EXPECT_NE(entries[i].takers & sim::kTakenByBoth, 0);
    EXPECT_EQ(entries[i].fault, key.rfind("fault.", 0) == 0);
    EXPECT_EQ(sim::find_setting(sim::SettingText{key.data(), key.size()}), &entries[i]);
    EXPECT_EQ(sim::find_setting(sim::SettingText{key.data(), key.size() - 1}), nullptr);
  }
}

TEST(SimSettings, TheNamesTheProgramsKeepMeanTheSame) {
  const std::string preset = sim::default_chip_preset()->name;
  sim::Options options;
  sim::apply_setting(options, "preset", preset);
  sim::apply_setting(options, "image", "old.bin");
  platform::uefi::SimSettings s;
  ASSERT_TRUE(parse("preset=" + preset + "\nimage=old.bin\n", s));
  EXPECT_EQ(s.chip, sim::find_chip_preset(options.preset.c_str()));
  EXPECT_EQ(std::string(s.image), options.image);
  // A stuck-bit entry that sticks no bit is refused by ecsim too.
  EXPECT_THROW(sim::apply_setting(options, "fault.stuck_program", "1000:00"), sim::Error);
  // The image's own names are not ecsim's.
  EXPECT_THROW(sim::apply_setting(options, "fill", "5a"), sim::Error);
  EXPECT_THROW(sim::apply_setting(options, "flash_out", "x.bin"), sim::Error);
}

}  // namespace
}  // namespace tests
