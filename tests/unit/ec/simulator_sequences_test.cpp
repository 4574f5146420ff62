// The library's sequences against the simulated notebook: the machine,
// written from the protocol alone, must agree with what the library sends.
#include <gtest/gtest.h>

#include "ec/spi_id.h"
#include "ec/superio.h"
#include "support/sim_harness.h"

namespace {

using tests::SimHarness;

TEST(SimulatorSequences, RelocateMovesTheChannelAndRestoreMovesItBack) {
  SimHarness sim;
  ASSERT_EQ(sim.machine().ec_data_port(), 0x62);
  ec::pmc_relocate(sim.ports(), ec::PortContext{});
  EXPECT_EQ(sim.machine().ec_data_port(), 0x202);
  EXPECT_EQ(sim.machine().ec_command_port(), 0x206);
  EXPECT_EQ(sim.ports().read(0x66), 0xFF) << "nothing answers at the old position";
  ec::pmc_restore(sim.ports(), ec::PortContext{});
  EXPECT_EQ(sim.machine().ec_data_port(), 0x62);
  EXPECT_EQ(sim.machine().ec_command_port(), 0x66);
  sim.expect_no_violations();
}

TEST(SimulatorSequences, SpiIdentificationReadsTheChipsJedecBytes) {
  for (const char* preset : {"ef-dual-status", "c8-plain"}) {
    SimHarness sim(preset);
    uint8_t a = 0, b = 0, c = 0;
    ec::read_spi_id(sim.ports(), ec::PortContext{}, a, b, c);
    const uint8_t* jedec = sim.machine().chip().jedec;
    EXPECT_EQ(a, jedec[0]) << preset;
    EXPECT_EQ(b, jedec[1]) << preset;
    EXPECT_EQ(c, jedec[2]) << preset;
    // The window's upper address bytes are back at 0.
    EXPECT_EQ(ec::ec_indirect_read(sim.ports(), ec::PortContext{}, 0x103E), 0x00);
    EXPECT_EQ(ec::ec_indirect_read(sim.ports(), ec::PortContext{}, 0x103D), 0x00);
    sim.expect_no_violations();
  }
}

}  // namespace
