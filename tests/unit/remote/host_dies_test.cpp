// fault.host_dies_after on the sim: backend: the machine saved as the last
// access left it, the program killed before its next access, no finish.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/host/ports/platform.h"
#include "platform/host/ports/ports_address.h"
#include "sim/host/settings.h"
#include "sim/host/sim_machine.h"
#include "temp_dir.h"

namespace tests {
namespace {

using platform::host::open_platform;
using platform::host::PortsAddress;

TEST(HostDies, TheMachineIsSavedAsItStandsAndTheProgramKilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir tmp;
  const std::string dir = tmp / "machine";
  sim::Options options;
  sim::apply_setting(options, "fault.host_dies_after", "3");
  sim::SimMachine::create(options)->save(dir);
  EXPECT_EXIT(
      {
        PortsAddress address;
        std::string error;
        if (!parse_ports_address("sim:" + dir, address, error)) _exit(98);
        auto platform = open_platform(address, error);
        if (!platform) _exit(99);
        platform->ports().write(0x21, 0x11);
        platform->ports().write(0x21, 0x22);
        platform->ports().write(0x21, 0x33);
        platform->ports().write(0x21, 0x44);  // never made
        _exit(5);
      },
      testing::KilledBySignal(SIGKILL), "");
  auto saved = sim::SimMachine::load(dir);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->machine().access_count(), 3u);
  EXPECT_EQ(saved->machine().pic_mask(), 0x33);
  ASSERT_EQ(saved->record().session_list().size(), 1u);
  EXPECT_FALSE(saved->record().session_list()[0].end.exit_known);  // it never ended
  // Cleared with the other faults; a machine saved without the key loads it off.
  sim::Faults faults = saved->machine().faults();
  EXPECT_EQ(faults.host_dies_after, 3u);
  sim::apply_fault_setting(faults, "fault.clear", "1");
  EXPECT_EQ(faults.host_dies_after, 0u);
}

}  // namespace
}  // namespace tests
