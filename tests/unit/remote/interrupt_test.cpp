// SIGINT, SIGTERM and SIGHUP during a run on a simulated machine (sim:DIR):
// the machine is saved exactly as the run left it, the program ends with
// 128 + the signal. And the hold that real ports use while the EC is in
// flash mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ec/flash_update.h"
#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/platform.h"
#include "sim/host/machine_files.h"
#include "sim/host/sim_machine.h"
#include "temp_dir.h"
#include "tests/support/expected_texts.h"
#include "tests/support/recording_console.h"
#include "trellictool_uefi/run_form.h"

namespace tests {

using namespace platform::host;
namespace {

using ::tests::RecordingConsole;
using tests::TempDir;

// Passes accesses through; after `after` of them it sends `signal` to this
// process once.
class SignalAfter final : public ec::Ports {
 public:
  SignalAfter(ec::Ports& inner, int signal, uint64_t after)
      : inner_(inner), signal_(signal), left_(after) {}
  uint8_t read(uint16_t port) override {
    tick();
    return inner_.read(port);
  }
  void write(uint16_t port, uint8_t value) override {
    tick();
    inner_.write(port, value);
  }

 private:
  void tick() {
    if (left_ > 0 && --left_ == 0) kill(getpid(), signal_);
  }
  ec::Ports& inner_;
  int signal_;
  uint64_t left_;
};

std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// The signal's name as the lines spell it.
const char* name_of(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "?";
}

class InterruptedRun : public ::testing::TestWithParam<int> {
 protected:
  // Forked, so that the child saves into the machine this test then loads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(InterruptedRun, TheSimulatedMachineIsSavedAsItStands) {
  const int signal = GetParam();
  TempDir tmp;
  const std::string dir = tmp / "machine";
  sim::Options options;
  options.image_bytes = pattern(96 * 1024, 1);  // not blank: an erase shows
  sim::SimMachine::create(options)->save(dir);
  const std::vector<uint8_t> image = pattern(96 * 1024, 2);

  const std::string said =
      texts::printed("host.signal.saved", ("sim:" + dir).c_str(), name_of(signal));
  EXPECT_EXIT(
      {
        PortsAddress address;
        std::string error;
        if (!parse_ports_address("sim:" + dir, address, error)) _exit(98);
        auto platform = open_platform(address, error);
        if (!platform) _exit(99);
        // Well into the erases of the run (it takes about 3.3 million accesses).
        SignalAfter ports(platform->ports(), signal, 400000);
        RecordingConsole console;
        ec::ChannelPorts variables;
        // Never returns: the signal ends the process mid-run.
        (void)ec::flash_update(ports, platform->clock(), console, variables, image.data(),
                               image.size(), trellictool_uefi::RUN_FORM);
        _exit(0);  // not reached: the run never gets to end
      },
      testing::ExitedWithCode(128 + signal), said);

  auto saved = sim::SimMachine::load(dir);
  const sim::Machine& m = saved->machine();
  EXPECT_TRUE(m.flash_mode());  // the EC was left in flash mode
  const std::vector<uint8_t> flash(m.flash(), m.flash() + image.size());
  EXPECT_NE(flash, options.image_bytes);  // something was erased
  EXPECT_NE(flash, image);                // and the new image is not all there
  EXPECT_TRUE(std::any_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; }));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// A signal while the run's last save is being written: held until the save
// is whole, then the program ends for it, with its line.
int g_signal_in_save = 0;

void signal_in_save(sim::SaveStep step) {
  if (step != sim::SaveStep::write_flash) return;
  kill(getpid(), g_signal_in_save);
  usleep(300000);  // the guard's thread has long taken it
}

TEST_P(InterruptedRun, ASignalDuringTheLastSaveWaitsForIt) {
  const int signal = GetParam();
  TempDir tmp;
  const std::string dir = tmp / "machine";
  sim::SimMachine::create({})->save(dir);
  const std::string said =
      texts::printed("host.signal.saved", ("sim:" + dir).c_str(), name_of(signal)) + "\n$";
  EXPECT_EXIT(
      {
        PortsAddress address;
        std::string error;
        if (!parse_ports_address("sim:" + dir, address, error)) _exit(98);
        auto platform = open_platform(address, error);
        if (!platform) _exit(99);
        platform->ports().write(0x21, 0x12);
        g_signal_in_save = signal;
        sim::set_save_step_hook(signal_in_save);
        _exit(platform->finish_with(0) == 0 ? 0 : 98);
      },
      testing::ExitedWithCode(128 + signal), said);
  EXPECT_EQ(sim::SimMachine::load(dir)->machine().pic_mask(), 0x12);
}

// A backend whose one read takes a while, sending a signal at its start;
// its finish tells on stderr whether a read was still under way.
class SlowReadBackend final : public PortBackend, public ec::Clock {
 public:
  explicit SlowReadBackend(int signal) : signal_(signal) {}
  uint8_t read(uint16_t) override {
    reading_ = true;
    if (signal_ != 0) kill(getpid(), signal_);
    usleep(300000);  // the guard's thread has long taken it
    reading_ = false;
    return 0x5A;
  }
  void write(uint16_t, uint8_t) override {}
  bool power_off(std::string&) override { return true; }
  ec::Clock& clock() override { return *this; }
  void pause_us(uint32_t) override {}
  uint64_t now_us() override { return 0; }
  bool finish(std::string&) override {
    fputs(reading_ ? "finished inside a read\n" : "finished between accesses\n", stderr);
    return true;
  }
  const char* interrupt_note() const override { return "noted"; }
  const std::string& name() const override { return name_; }

 private:
  int signal_;
  volatile bool reading_ = false;
  std::string name_ = "slow";
};

TEST_P(InterruptedRun, ASignalDuringAnAccessWaitsForItsEnd) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        Platform platform(std::make_unique<SlowReadBackend>(signal));
        platform.ports().read(0x66);
        platform.ports().read(0x66);  // never begins, or ends unseen
        _exit(0);
      },
      testing::ExitedWithCode(128 + signal),
      "^finished between accesses\nslow: " + signal_name(signal) + " received; noted\n$");
}

using InterruptHold = InterruptedRun;

TEST_F(InterruptHold, ASignalWhileHeldIsToldOnceAndActedOnAtTheRelease) {
  EXPECT_EXIT(
      {
        hold_interrupts();
        kill(getpid(), SIGTERM);
        usleep(100000);
        kill(getpid(), SIGINT);
        usleep(200000);  // the signals arrived and were held
        fputs("still running\n", stderr);
        release_interrupts();
        usleep(2000000);
        _exit(0);
      },
      testing::ExitedWithCode(143),
      texts::printed("host.signal.held", "SIGTERM") + "\nstill running\n$");
}

// Each signal a lost terminal or a kill sends waits for the release: the
// program goes on (its line written after the signal came) and ends then.
using HeldSignal = InterruptedRun;

TEST_P(HeldSignal, WaitsForTheReleaseAndEndsWithItsStatus) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        hold_interrupts();
        kill(getpid(), signal);
        usleep(200000);  // the signal arrived and was held
        fputs("still running\n", stderr);
        release_interrupts();
        usleep(2000000);
        _exit(0);
      },
      testing::ExitedWithCode(128 + signal),
      texts::printed("host.signal.held", name_of(signal)) + "\nstill running\n$");
}

INSTANTIATE_TEST_SUITE_P(Signals, HeldSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace tests
