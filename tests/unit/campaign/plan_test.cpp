// Where a campaign cuts: every phase's ends, the count, the seed, the kinds
// in turn, the faults once each with their stuck bits where they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ecsim/campaign_plan.h"
#include "sim/host/settings.h"
#include "sim/host/sim_machine.h"

namespace tests {
namespace {

using namespace ecsim;

ReferenceShape shape() {
  ReferenceShape s;
  s.accesses = 10000;
  s.duration_ns = 10000000;
  s.phases = {{"entry", 1, 99, 0, 99000},
              {"erase", 100, 4999, 100000, 4999000},
              {"program", 5000, 8999, 5000000, 8999000},
              {"leave", 9000, 10000, 9000000, 10000000}};
  s.erased_sectors = {0x0, 0x1000};
  s.programmed_sectors = {0x1000};
  return s;
}

TEST(CampaignPlan, PointsOverThePhasesAndTheFaults) {
  std::vector<uint8_t> reference(0x2000, 0xFF);
  reference[0x1000 + 61 * 3] = 0xA5;  // the one byte a stuck-program bit shows in
  const auto runs =
      plan_campaign(shape(), 20, 7, parse_kinds("ec-dies,host-dies,faults"), reference);
  std::set<uint64_t> points;
  size_t cuts = 0;
  for (const PlannedRun& r : runs) {
    if (r.kind == CutKind::fault) continue;
    EXPECT_EQ(r.kind, cuts % 2 ? CutKind::host_dies : CutKind::ec_dies);
    EXPECT_TRUE(points.insert(r.point).second) << r.point;
    ++cuts;
  }
  EXPECT_EQ(cuts, 20u);
  for (uint64_t end : {1, 99, 100, 4999, 5000, 8999, 9000, 10000}) {
    EXPECT_TRUE(points.count(end)) << end;
  }
  std::vector<std::string> faults;
  for (const PlannedRun& r : runs) {
    if (r.kind != CutKind::fault) continue;
    faults.push_back(r.fault.name);
    if (r.fault.name == "stuck-program") {
      EXPECT_EQ(r.fault.settings[0], "fault.stuck_program=10b7:2");  // a 0 bit of 0xA5 stays 1
    }
  }
  EXPECT_EQ(faults, fault_names());
  // The same seed, the same points; another seed, other ones.
  const auto again = plan_campaign(shape(), 20, 7, parse_kinds("ec-dies,host-dies"), reference);
  const auto other = plan_campaign(shape(), 20, 8, parse_kinds("ec-dies,host-dies"), reference);
  bool same = true, differs = false;
  for (size_t i = 0; i < again.size(); ++i) {
    same = same && again[i].point == runs[i].point;
    differs = differs || other[i].point != runs[i].point;
  }
  EXPECT_TRUE(same);
  EXPECT_TRUE(differs);
}

// Every fault the campaign knows plants settings a machine takes, keeps
// across a save and load, and shows: a fault name with no settings of its
// own would run the machine faultless and pass whatever the program did.
TEST(CampaignPlan, EveryFaultPlantsSettingsTheMachineKeeps) {
  std::vector<uint8_t> reference(0x2000, 0xFF);
  reference[0x1000 + 61 * 3] = 0xA5;
  const auto runs = plan_campaign(shape(), 0, 1, parse_kinds("faults"), reference);
  ASSERT_EQ(runs.size(), fault_names().size());
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / "campaign_plan_faults";
  for (const PlannedRun& r : runs) {
    SCOPED_TRACE(r.fault.name);
    ASSERT_FALSE(r.fault.settings.empty());
    sim::Options options;
    for (const std::string& setting : r.fault.settings) {
      const size_t equals = setting.find('=');
      ASSERT_NE(equals, std::string::npos) << setting;
      ASSERT_NO_THROW(
          sim::apply_setting(options, setting.substr(0, equals), setting.substr(equals + 1)))
          << setting;
    }
    std::filesystem::remove_all(dir);
    sim::SimMachine::create(options)->save(dir);
    const std::string shown = sim::SimMachine::load(dir)->describe();
    EXPECT_EQ(shown.find("faults=none\n"), std::string::npos) << shown;
  }
  std::filesystem::remove_all(dir);
}

TEST(CampaignPlan, KindsAndTime) {
  const KindChoice one = parse_kinds("host-dies,busy");
  EXPECT_FALSE(one.ec_dies);
  EXPECT_TRUE(one.host_dies);
  EXPECT_EQ(one.faults, std::vector<std::string>{"busy"});
  EXPECT_THROW(parse_kinds("ec-dies,power-cut"), sim::Error);
  EXPECT_EQ(time_at(shape(), 100), 100000u);
  EXPECT_EQ(time_at(shape(), 10000), 10000000u);
  EXPECT_EQ(phase_at(shape(), 5000)->name, "program");
}

}  // namespace
}  // namespace tests
