// The EC power-management channel: IBF/OBF timing, the normal-mode and
// flash-mode commands, the ACPI read, and the faults of the EC firmware.
#include <gtest/gtest.h>

#include <vector>

#include "sim/host/settings.h"
#include "tests/support/sim_harness.h"
#include "tests/unit/sim/wire.h"

namespace {

using tests::SimHarness;

// Settings are applied in list order on top of the default options.
sim::Options with(std::initializer_list<std::pair<const char*, const char*>> settings) {
  sim::Options options;
  for (const auto& [k, v] : settings) sim::apply_setting(options, k, v);
  return options;
}

TEST(SimChannel, IbfClearsAfterTheConfiguredStatusReadsAndObfFollows) {
  for (int ibf_reads : {0, 1, 3}) {
    for (int obf_reads : {0, 2}) {
      // The to_string temporaries live until the end of this declaration, so the c_str() pointers
      // stay valid while with() reads them.
      SimHarness h(with({{"ibf_reads", std::to_string(ibf_reads).c_str()},
                         {"obf_reads", std::to_string(obf_reads).c_str()}}));
      sim::Machine& m = h.machine();
      // Only status reads move the EC on here, as the clock is never paused. With ibf_reads 3 and
      // obf_reads 2, the masked status reads 0x02 three times, 0x00 twice, then 0x01 on the sixth
      // read; with both 0 the first read already gives 0x01.
      m.write(0x66, 0xDC);
      for (int i = 0; i < ibf_reads; ++i) {
        EXPECT_EQ(m.read(0x66) & 0x03, 0x02) << "read " << i << " ibf_reads " << ibf_reads;
      }
      for (int i = 0; i < obf_reads; ++i) {
        EXPECT_EQ(m.read(0x66) & 0x03, 0x00) << "obf_reads " << obf_reads;
      }
      EXPECT_EQ(m.read(0x66) & 0x03, 0x01);
      EXPECT_EQ(m.read(0x62), 0x33);
      EXPECT_EQ(m.read(0x66) & 0x03, 0x00);  // reading the data port takes the byte
      EXPECT_TRUE(m.flash_mode());
      h.expect_no_violations();
    }
  }
}

TEST(SimChannel, StatusShowsWhichPortWasWrittenLast) {
  SimHarness h;
  h.machine().write(0x66, 0x80);
  EXPECT_EQ(h.machine().read(0x66) & 0x08, 0x08);
}

// Accesses are numbered from 1 and count reads and writes alike, so the 0xDC write is access 1.
// The ASSERTs on the size come before the indexing because a short list would make it undefined
// behaviour.
TEST(SimChannel, HandshakeViolationsAreRecordedWithTheirAccessNumber) {
  SimHarness h;
  sim::Machine& m = h.machine();
  m.write(0x66, 0xDC);
  m.write(0x66, 0x91);  // access 2, IBF still set
  m.read(0x62);         // access 3, OBF clear
  ASSERT_EQ(h.recorder().violations().size(), 2u);
  EXPECT_EQ(h.recorder().violations()[0].kind, sim::ViolationKind::kEcWriteWhileIbf);
  EXPECT_EQ(h.recorder().violations()[0].access, 2u);
  EXPECT_EQ(h.recorder().violations()[1].kind, sim::ViolationKind::kEcDataReadObfClear);
  EXPECT_EQ(h.recorder().violations()[1].access, 3u);
  // The overwritten byte is what the EC takes: 0x91 outside flash mode.
  tests::Wire(m).wait_ibf_clear();
  // The third violation appears only now: 0x91 is judged when the EC takes it, during the status
  // polling, not when the host writes it.
  ASSERT_EQ(h.recorder().violations().size(), 3u);
  EXPECT_EQ(h.recorder().violations()[2].kind, sim::ViolationKind::kFollowOutsideFlashMode);
  EXPECT_EQ(m.violation_count(), 3u);
  EXPECT_FALSE(h.no_violations());
}

TEST(SimChannel, FollowModeBytesOutsideFlashModeAreViolations) {
  for (uint8_t b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x91, 0x92, 0xFE}) {
    // A fresh harness for each byte, so a violation recorded for one cannot satisfy the check for
    // the next.
    SimHarness h;
    tests::Wire(h.machine()).send(b);
    EXPECT_TRUE(h.has_violation(sim::ViolationKind::kFollowOutsideFlashMode)) << int(b);
    EXPECT_FALSE(h.machine().flash_mode());
  }
}

TEST(SimChannel, UnknownCommandsAndStrayDataAreViolations) {
  SimHarness h;
  tests::Wire w(h.machine());
  w.send(0x42);
  EXPECT_TRUE(h.has_violation(sim::ViolationKind::kEcUnknownCommand));
  h.machine().write(0x62, 0x10);
  // The EC has to take the byte before it can object to it. No command is waiting for an operand,
  // so 0x10 counts as stray data.
  w.wait_ibf_clear();
  EXPECT_TRUE(h.has_violation(sim::ViolationKind::kEcUnexpectedData));
}

TEST(SimChannel, AcpiReadAnswersFromTheEcSpace) {
  SimHarness h(with({{"ec_version", "ABCDEFGH"}}));
  tests::Wire w(h.machine());
  std::string text;
  // Each pass is one complete read: command 0x80, the address on the data port, then the answer.
  // The eight addresses 0xD8 to 0xDF return the version string one character at a time.
  for (uint8_t a = 0xD8; a <= 0xDF; ++a) {
    w.send(0x80);
    w.wait_ibf_clear();
    h.machine().write(0x62, a);
    w.wait_ibf_clear();
    text += static_cast<char>(w.receive());
  }
  EXPECT_EQ(text, "ABCDEFGH");
  w.send(0x80);
  h.machine().write(0x62, 0x00);
  EXPECT_EQ(w.receive(), 0x01);
  h.expect_no_violations();
  const auto reads = h.recorder().events_of(sim::EventKind::kAcpiRead);
  // Eight version characters plus the read of address 0x00 make nine events; each keeps the
  // address and the byte returned.
  ASSERT_EQ(reads.size(), 9u);
  EXPECT_EQ(reads[0].address, 0xD8u);
  EXPECT_EQ(reads[0].a, 'A');
}

// The outcome follows the last report byte: 0x91 gives kBegun, 0x92 kFailed, 0xA0 kDone. 0xA0 is
// sent after 0xFC has left flash mode and is still accepted, and 0xFC, unlike 0xFE, does not reset
// the EC.
TEST(SimChannel, FlashModeCommandsAndOutcome) {
  SimHarness h;
  tests::Wire w(h.machine());
  w.enter_flash();
  w.send(0x91);
  EXPECT_EQ(h.machine().ec().outcome(), sim::FlashOutcome::kBegun);
  w.send(0x01);
  w.send(0x92);  // sent with a transaction open: allowed
  EXPECT_EQ(h.machine().ec().outcome(), sim::FlashOutcome::kFailed);
  w.send(0x01);
  w.send(0x05);
  w.send(0xFC);
  EXPECT_FALSE(h.machine().flash_mode());
  EXPECT_EQ(h.machine().ec().resets(), 0u);
  w.send(0xA0);
  EXPECT_EQ(h.machine().ec().outcome(), sim::FlashOutcome::kDone);
  h.expect_no_violations();
}

TEST(SimChannel, OperandBytesAreNeverTakenAsCommands) {
  SimHarness h;
  tests::Wire w(h.machine());
  // The address sent below is 0xFCFE92; its low 20 bits, 0xCFE92, select this byte.
  h.flash()[0xCFE92] = 0x5A;
  w.enter_flash();
  w.begin(0x03);
  w.put(0xFC);  // an address byte that looks like EC_CMD_EXIT_FLASH
  w.put(0xFE);
  w.put(0x92);
  // Had 0xFC been taken as a command, flash mode would be off; had 0x92 been, the outcome would be
  // kFailed.
  EXPECT_TRUE(h.machine().flash_mode());
  EXPECT_EQ(h.machine().ec().outcome(), sim::FlashOutcome::kNone);
  EXPECT_EQ(w.get(), 0x5A);  // address 0xFCFE92 wraps at the 1 MB chip size
  w.end();
  h.expect_no_violations();
}

TEST(SimChannel, ExitWithResetRestartsTheEcAndItsConfiguration) {
  SimHarness h;
  tests::Wire w(h.machine());
  w.relocate();
  tests::Wire moved(h.machine(), 0x202, 0x206);
  moved.enter_flash();
  moved.wait_ibf_clear();
  // Written directly and followed by a pause instead of polling: the reset moves the channel back
  // to 0x66, after which 0x206 reads 0xFF, a value with the IBF bit set, so a wait there would not
  // see it clear.
  h.machine().write(0x206, 0xFE);
  h.clock().pause_us(10);
  EXPECT_FALSE(h.machine().flash_mode());
  EXPECT_EQ(h.machine().ec().resets(), 1u);
  EXPECT_EQ(h.machine().ec_command_port(), 0x66);  // reset puts the channel back
  EXPECT_EQ(h.machine().read(0x206), 0xFF);
  h.expect_no_violations();
}

TEST(SimChannel, FollowModeSpiBytesNeedAnOpenTransaction) {
  SimHarness h;
  tests::Wire w(h.machine());
  w.enter_flash();
  w.send(0x03);
  w.send(0x00);
  EXPECT_TRUE(h.has_violation(sim::ViolationKind::kSpiNoTransaction));
  // With no transaction open, the read back gives 0xFF instead of flash data.
  EXPECT_EQ(w.get(), 0xFF);
}

TEST(SimChannel, AnswerLeftUnreadIsAViolation) {
  SimHarness h;
  tests::Wire w(h.machine());
  w.enter_flash();
  w.send(0x01);
  w.send(0x02);
  w.send(0x9F);
  w.send(0x04);
  w.send(0x04);  // the first answer was never read
  // The violation does not lose data: both answers can still be read afterwards, oldest first.
  EXPECT_TRUE(h.has_violation(sim::ViolationKind::kEcOutputNotRead));
  EXPECT_EQ(w.receive(), 0xEF);  // the answers queue in order
  EXPECT_EQ(w.receive(), 0x40);
}

TEST(SimChannelFaults, SilentEcNeverTakesAByte) {
  sim::Options options;
  options.faults.ec_silent = true;
  SimHarness h(options);
  h.machine().write(0x66, 0xDC);
  // ASSERT stops at the first wrong status instead of reporting up to a thousand failures.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(h.machine().read(0x66) & 0x03, 0x02);
  // A pause normally lets the EC catch up without status reads, so this shows that modelled time
  // does not release the byte either.
  h.clock().pause_us(1000000);
  EXPECT_EQ(h.machine().read(0x66) & 0x03, 0x02);
  EXPECT_FALSE(h.machine().flash_mode());
}

TEST(SimChannelFaults, MissingAcknowledgement) {
  SimHarness h(with({{"fault.ack", "missing"}}));
  tests::Wire w(h.machine());
  w.send(0xDC);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(h.machine().read(0x66) & 0x01, 0x00);
  // Flash mode depends on the acknowledgement: when none is produced, the EC stays in normal mode.
  EXPECT_FALSE(h.machine().flash_mode());
}

TEST(SimChannelFaults, WrongAcknowledgement) {
  SimHarness h(with({{"fault.ack", "wrong"}, {"fault.wrong_ack", "5a"}}));
  tests::Wire w(h.machine());
  w.send(0xDC);
  EXPECT_EQ(w.receive(), 0x5A);
  EXPECT_FALSE(h.machine().flash_mode());
  // No late 0x33 follows the wrong byte.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(h.machine().read(0x66) & 0x01, 0x00);
}

TEST(SimChannelFaults, NoiseBeforeTheAcknowledgement) {
  // The count is 3 and the noise byte is given in hex, so three 0xC3 bytes come ahead of the real
  // 0x33, and flash mode is still entered.
  SimHarness h(with({{"fault.ack_noise", "3"}, {"fault.noise_byte", "c3"}}));
  tests::Wire w(h.machine());
  w.send(0xDC);
  EXPECT_EQ(w.receive(), 0xC3);
  EXPECT_EQ(w.receive(), 0xC3);
  EXPECT_EQ(w.receive(), 0xC3);
  EXPECT_EQ(w.receive(), 0x33);
  EXPECT_TRUE(h.machine().flash_mode());
  h.expect_no_violations();
}

TEST(SimChannelFaults, StaleByteWaitsBeforeEveryAnswer) {
  SimHarness h(with({{"fault.stale_byte", "77"}}));
  tests::Wire w(h.machine());
  // The stale byte is already waiting before any command has been sent.
  EXPECT_EQ(h.machine().read(0x66) & 0x01, 0x01);
  w.send(0xDC);
  EXPECT_EQ(w.receive(), 0x77);  // a tool that does not drain sees the stale byte
  EXPECT_EQ(w.receive(), 0x33);
  h.expect_no_violations();
}

// With this chip id a bare 0xDC is neither acknowledged nor acted on. Either 0xDD or 0xDE
// beforehand is enough, and each is tried on its own machine so that one cannot prepare the other.
TEST(SimChannelFaults, PreparatoryCommandRequiredOnOlderChips) {
  sim::Options options;
  options.config.chip_id = 0x5D1B;
  {
    SimHarness h(options);
    tests::Wire w(h.machine());
    w.send(0xDC);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(h.machine().read(0x66) & 0x01, 0x00);
    EXPECT_FALSE(h.machine().flash_mode());
  }
  for (uint8_t prep : {0xDD, 0xDE}) {
    SimHarness h(options);
    tests::Wire w(h.machine());
    w.send(prep);
    w.enter_flash();
    EXPECT_TRUE(h.machine().flash_mode());
    h.expect_no_violations();
  }
}

// A slow flash-mode start: 0x91 waits in the input buffer for exactly the
// given status reads; other bytes, and 0x91 as an operand, are taken as usual.
TEST(SimChannelFaults, FlashBeginTakenLate) {
  sim::Options options;
  options.faults.begin_take_reads = 70'000;
  SimHarness h(options);
  sim::Machine& m = h.machine();
  tests::Wire w(m);
  w.enter_flash();
  w.send(0x01);
  w.send(0x02);
  w.send(0x03);  // read, from address 0x910000:
  w.send(0x03);
  w.send(0x91);  // an operand, clocked out on SPI at once
  m.write(0x66, 0x91);
  for (uint32_t i = 1; i < 70'000; ++i) ASSERT_EQ(m.read(0x66) & 0x02, 0x02) << "read " << i;
  EXPECT_NE(m.ec().outcome(), sim::FlashOutcome::kBegun);
  EXPECT_EQ(m.read(0x66) & 0x02, 0x02);  // the last read that shows it: the EC takes it
  EXPECT_EQ(m.ec().outcome(), sim::FlashOutcome::kBegun);
  EXPECT_EQ(m.read(0x66) & 0x02, 0x00);
  w.send(0x05);
  w.send(0xFC);
  EXPECT_FALSE(m.flash_mode());
  h.expect_no_violations();
}

TEST(SimChannelFaults, MachineDiesAfterNAccesses) {
  SimHarness h(with({{"fault.die_after", "5"}}));
  sim::Machine& m = h.machine();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.read(0x66) & 0x03, 0x00) << i;
  // The first five accesses work; from the sixth on, reads give 0xFF on the EC channel and on 0x2F
  // alike, and writes have no effect.
  EXPECT_EQ(m.read(0x66), 0xFF);
  EXPECT_EQ(m.read(0x2F), 0xFF);
  m.write(0x66, 0xDC);
  EXPECT_TRUE(m.dead());
  EXPECT_FALSE(m.flash_mode());
  // Accesses to the dead machine still count: five good reads, two dead reads and one write.
  EXPECT_EQ(m.access_count(), 8u);
}

// A death is one event of the EC, not of its flash: power brings it back
// with the flash as it was, and the fault does not strike again.
TEST(SimChannelFaults, APowerCycleBringsADeadEcBackOnce) {
  SimHarness h(with({{"fault.die_after", "5"}}));
  sim::Machine& m = h.machine();
  const std::vector<uint8_t> flash(m.flash(), m.flash() + m.flash_size());
  for (int i = 0; i < 6; ++i) m.read(0x66);
  ASSERT_TRUE(m.dead());
  m.faults() = sim::Faults{};  // fault.clear: what comes next, not what is
  EXPECT_TRUE(m.dead());
  m.power_off();
  m.power_on();
  EXPECT_FALSE(m.dead());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m.read(0x66) & 0x03, 0x00) << i;
  m.write(0x66, 0xDC);  // the EC answers again
  h.clock().pause_us(10);
  EXPECT_EQ(m.read(0x66) & 0x03, 0x01);
  EXPECT_EQ(m.read(0x62), 0x33);
  EXPECT_FALSE(m.dead());
  EXPECT_EQ(std::vector<uint8_t>(m.flash(), m.flash() + m.flash_size()), flash);
}

TEST(SimChannelFaults, APowerCycleSpendsTheDeathThatStruck) {
  SimHarness h(with({{"fault.die_after", "5"}}));
  sim::Machine& m = h.machine();
  for (int i = 0; i < 6; ++i) m.read(0x66);
  ASSERT_TRUE(m.dead());
  m.power_off();
  m.power_on();
  for (int i = 0; i < 100; ++i) m.read(0x66);
  EXPECT_FALSE(m.dead());
  EXPECT_EQ(m.faults().die_after, 0u);
}

// Power that was never lost brings nothing back.
TEST(SimChannelFaults, ADeadEcStaysDeadWithoutPower) {
  SimHarness h(with({{"fault.die_after", "5"}}));
  sim::Machine& m = h.machine();
  for (int i = 0; i < 6; ++i) m.read(0x66);
  m.power_on();  // the machine is on: nothing to do
  EXPECT_TRUE(m.dead());
  EXPECT_EQ(m.faults().die_after, 5u);
}

TEST(SimChannel, PauseLetsTheEcCatchUp) {
  SimHarness h(with({{"ibf_reads", "5"}, {"obf_reads", "5"}}));
  h.machine().write(0x66, 0xDC);
  // Stands in for the ten status reads (five for IBF, five for OBF) that would otherwise be
  // needed, so the very next read shows the answer ready.
  h.clock().pause_us(10);
  EXPECT_EQ(h.machine().read(0x66) & 0x03, 0x01);
  EXPECT_EQ(h.machine().read(0x62), 0x33);
}

}  // namespace

// A host that lost the acknowledgement leaves flash mode to be safe, and the
// utility probes the data port once to see whether the channel decodes:
// neither is a fault while the EC owes the host nothing.
TEST(SimChannel, ExitAndProbeReadOnAnIdleEcAreHarmless) {
  SimHarness h;
  sim::Machine& m = h.machine();
  m.read(0x66);
  // OBF is clear here too, but no command is pending, so unlike a read while an answer is owed
  // this is not recorded.
  m.read(0x62);
  // 0xFC is tolerated outside flash mode, whereas 0xFE there is a violation.
  tests::Wire(m).send(0xFC);
  EXPECT_TRUE(h.no_violations()) << h.recorder().violations_text();
  EXPECT_FALSE(m.flash_mode());
}

TEST(SimChannel, DataReadBeforeTheOwedAnswerIsAViolation) {
  SimHarness h;
  sim::Machine& m = h.machine();
  m.write(0x66, 0xDC);  // the EC has yet to take it and answer
  m.read(0x62);         // read without looking at OBF
  ASSERT_FALSE(h.no_violations());
  EXPECT_EQ(h.recorder().violations()[0].kind, sim::ViolationKind::kEcDataReadObfClear);
}
