// What a program finds that starts on an EC another one left in flash mode
// (a host that died there): 0xDC is not a command of the flash-mode relay,
// and a page program left open is written by whoever ends the transaction.
#include <gtest/gtest.h>

#include "tests/support/sim_harness.h"
#include "tests/unit/sim/wire.h"

namespace {

using tests::SimHarness;

TEST(SimFlashModeReentry, EnterFlashInFlashModeIsNotAnsweredAndChangesNothing) {
  SimHarness h;
  sim::Machine& m = h.machine();
  tests::Wire w(m);
  w.enter_flash();
  w.send(0xDC);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(m.read(0x66) & 0x01, 0x00) << "read " << i;
  EXPECT_TRUE(m.flash_mode());
  EXPECT_TRUE(h.has_violation(sim::ViolationKind::kEcUnknownCommand));
  w.send(0xFC);
  EXPECT_FALSE(m.flash_mode());
}

TEST(SimFlashModeReentry, AnOpenPageProgramIsWrittenByTheNextTransactionsStart) {
  SimHarness h;
  sim::Machine& m = h.machine();
  tests::Wire w(m);
  w.enter_flash();
  w.erase(0x20, 0x4000);
  w.command(0x06);
  w.begin(0x02);
  w.address(0x4000);
  for (uint8_t b : {0x12, 0x34, 0x56}) w.put(b);
  // The program that sent these is gone; the bytes are not written yet.
  EXPECT_EQ(m.flash()[0x4000], 0xFF);
  w.send(0x01);  // the next program's first FOLLOW_ENABLE ends the transaction
  w.send(0x05);
  w.wait_ready();
  EXPECT_EQ(m.flash()[0x4000], 0x12);
  EXPECT_EQ(m.flash()[0x4002], 0x56);
  EXPECT_EQ(m.flash()[0x4003], 0xFF);
}

}  // namespace
