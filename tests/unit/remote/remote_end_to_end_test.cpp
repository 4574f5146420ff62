// The remote port protocol end to end: a saved machine served in-process on
// a unix socket, driven through the remote client; and the same through the
// in-process sim: backend. The 17 register writes of the channel relocation
// must move the EC channel from 0x62/0x66 to 0x202/0x206, and the session's
// end must leave the moved machine on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ecsim/machine_target.h"
#include "platform/host/ports/platform.h"
#include "platform/host/ports/program_run.h"
#include "platform/host/ports/remote_ports.h"
#include "platform/host/ports/sim_ports.h"
#include "remote/port_server.h"
#include "remote/remote_protocol.h"
#include "sim/host/machine_lock.h"
#include "sim/host/sim_machine.h"
#include "temp_dir.h"
#include "tests/support/channel_relocation.h"
#include "tests/support/expected_texts.h"

namespace tests {

using namespace platform::host;
using namespace ecsim;
using namespace remote;
namespace {

using tests::TempDir;

void relocate(ec::Ports& ports) {
  for (const auto& rv : kRelocateChannel) {
    ports.write(0x2E, rv[0]);
    ports.write(0x2F, rv[1]);
  }
}

void make_machine(const std::string& dir) {
  sim::Options options;
  sim::SimMachine::create(options)->save(dir);
}

// For death tests: the sim: platform on `dir`, or exit code 99.
std::unique_ptr<platform::host::Platform> open_sim_or_exit(const std::string& dir) {
  PortsAddress address;
  std::string error;
  EXPECT_TRUE(parse_ports_address("sim:" + dir, address, error)) << error;
  auto platform = open_platform(address, error);
  if (!platform) _exit(99);
  return platform;
}

void expect_saved_channel(const std::string& dir, uint16_t data, uint16_t command) {
  auto saved = sim::SimMachine::load(dir);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->machine().ec_data_port(), data);
  EXPECT_EQ(saved->machine().ec_command_port(), command);
  EXPECT_EQ(saved->machine().violation_count(), 0u) << saved->recorder().violations_text();
}

TEST(RemoteEndToEnd, RelocationThroughEcsimServeMovesTheChannelAndIsSaved) {
  TempDir tmp;
  std::string dir = tmp / "machine";
  make_machine(dir);
  expect_saved_channel(dir, 0x62, 0x66);

  ecsim::MachineTarget target(sim::SimMachine::load(dir), dir);
  PortsAddress listen;
  std::string error;
  ASSERT_TRUE(parse_ports_address("unix:" + (tmp / "m.sock"), listen, error, {false, false}));
  remote::ServeOptions options;
  options.once = true;
  std::vector<std::string> reports;
  options.report = [&reports](const std::string& line) { reports.push_back(line); };
  int status = -1;
  std::string serve_error;
  std::thread server([&] { status = remote::serve(target, listen, options, serve_error); });

  // Connect once the socket is there (bounded).
  std::unique_ptr<RemotePorts> ports;
  for (int i = 0; i < 500 && !ports; ++i) {
    ports = RemotePorts::connect(listen, error);
    if (!ports) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ports) << error;
  EXPECT_NE(ports->read(0x66), 0xFF);  // the channel answers at its reset position
  relocate(*ports);
  EXPECT_NE(ports->read(0x206), 0xFF);
  EXPECT_EQ(ports->read(0x66), 0xFF);
  ports->clock().pause_us(2000);
  ASSERT_TRUE(ports->finish(error)) << error;
  server.join();
  EXPECT_EQ(status, 0) << serve_error;
  EXPECT_EQ(reports, std::vector<std::string>{"client disconnected; machine saved"});

  // finish() returned only after the server saved.
  expect_saved_channel(dir, 0x202, 0x206);
  auto saved = sim::SimMachine::load(dir);
  EXPECT_GE(saved->machine().now_us(), 2000u);  // the reported pause advanced modelled time

  // The session: served on the socket, named by the client's I lines, all
  // of its accesses and time.
  const auto& sessions = saved->record().session_list();
  ASSERT_EQ(sessions.size(), 1u);
  const sim::Session& s = sessions[0];
  EXPECT_EQ(s.start.backend, "served on unix:" + (tmp / "m.sock"));
  EXPECT_EQ(s.start.program, this_program().program);
  EXPECT_FALSE(s.start.program.empty());
  EXPECT_EQ(s.start.arguments, this_program().arguments);
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.first_access, 1u);
  EXPECT_EQ(s.accesses(), saved->machine().access_count());
  EXPECT_EQ(s.end_ns - s.start_ns, saved->machine().now_ns());
}

// A log that cannot be written (a FIFO, which would hold the open for ever,
// a device, a folder), named by --log or the machine's own log.txt, is one
// warning: the machine is saved and the client's run stands.
TEST(MachineTargetLog, ALogThatCannotBeWrittenIsAWarningAndTheMachineIsSaved) {
  TempDir tmp;
  const std::string dir = tmp / "machine";
  const std::string fifo = tmp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string log;     // --log FILE; empty: none
    std::string reason;  // what the warning says
    bool own = false;    // log=on, with log.txt a FIFO
  };
  const Case cases[] = {{fifo, "it is not a regular file"},
                        {"/dev/full", "it is not a regular file"},
                        {tmp.path(), "Is a directory"},
                        {"", "it is not a regular file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    std::filesystem::remove_all(dir);
    make_machine(dir);
    auto sim = sim::SimMachine::load(dir);
    if (c.own) {
      sim->record().set_log(true);
      ASSERT_EQ(mkfifo((dir + "/log.txt").c_str(), 0600), 0);
    }
    std::vector<std::string> warnings;
    MachineTarget target(std::move(sim), dir, c.log,
                         [&warnings](const std::string& line) { warnings.push_back(line); });
    target.begin_session("unix:/s");
    target.ports().write(0x21, 0x5C);
    target.ports().read(0x62);  // an event for the log
    std::string error;
    EXPECT_TRUE(target.save(error)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("the machine is saved"), std::string::npos) << warnings[0];
    EXPECT_EQ(sim::SimMachine::load(dir)->machine().pic_mask(), 0x5C);
  }
}

// What a served client tells about itself (its I lines, "%ff" decoded) is
// any bytes: the machine saves and the texts read back as given, a long
// one cut before a character that would not fit whole.
TEST(MachineTargetTexts, ToldTextsSaveAsGiven) {
  TempDir tmp;
  const std::string dir = tmp / "machine";
  make_machine(dir);
  MachineTarget target(sim::SimMachine::load(dir), dir);
  target.begin_session("unix:/s");
  Request request;
  std::string reason;
  ASSERT_TRUE(parse_request("I program %ff", request, reason)) << reason;
  target.tell(request.key, request.text);
  const std::string e_acute = "\xc3\xa9";
  std::string long_argument = "x";
  for (int i = 0; i < 150; ++i) long_argument += e_acute;
  target.tell(std::string(kInfoArgument),
              long_argument.substr(0, 201));  // the piece ends mid-character
  target.tell(std::string(kInfoMore), long_argument.substr(201));
  for (int i = 0; i < 150; ++i) target.tell(std::string(kInfoMore), e_acute);
  target.tell(std::string(kInfoStop), "Init \xfe");
  std::string error;
  ASSERT_TRUE(target.save(error)) << error;
  auto saved = sim::SimMachine::load(dir);
  ASSERT_EQ(saved->record().session_list().size(), 1u);
  const sim::Session& s = saved->record().session_list()[0];
  EXPECT_EQ(s.start.program, "\xff");
  std::string kept = "x";
  for (int i = 0; i < 255; ++i) kept += e_acute;
  EXPECT_EQ(s.start.arguments, std::vector<std::string>{kept});
  EXPECT_EQ(s.end.stop_line, "Init \xfe");
}

// A fresh saved machine, opened through the in-process sim: backend.
class SimBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    make_machine(dir);
    PortsAddress address;
    std::string error;
    ASSERT_TRUE(parse_ports_address("sim:" + dir, address, error));
    platform = open_platform(address, error);
    ASSERT_TRUE(platform) << error;
  }

  TempDir tmp;
  std::string dir = tmp / "machine";
  std::unique_ptr<Platform> platform;
};

TEST_F(SimBackend, RelocationInProcessIsSavedAtFinish) {
  relocate(platform->ports());
  EXPECT_NE(platform->ports().read(0x206), 0xFF);
  EXPECT_EQ(platform->ports().read(0x66), 0xFF);
  // Nothing on disk changes before the session ends.
  expect_saved_channel(dir, 0x62, 0x66);
  EXPECT_EQ(platform->finish_with(0), 0);
  expect_saved_channel(dir, 0x202, 0x206);
}

TEST_F(SimBackend, TheRunIsASessionWithItsProgramAndExitStatus) {
  relocate(platform->ports());
  EXPECT_EQ(platform->finish_with(3), 3);
  auto saved = sim::SimMachine::load(dir);
  const auto& sessions = saved->record().session_list();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].start.backend, "sim:" + dir);
  EXPECT_EQ(sessions[0].start.program, this_program().program);
  ASSERT_TRUE(sessions[0].end.exit_known);
  EXPECT_EQ(sessions[0].end.exit_status, 3);
  EXPECT_EQ(sessions[0].accesses(), 34u);  // the 17 register writes
}

TEST_F(SimBackend, ClockIsModelledTimeAndPausesNeverSleep) {
  ec::Clock& clock = platform->clock();
  uint64_t start = clock.now_us();
  auto wall = std::chrono::steady_clock::now();
  clock.pause_us(3600u * 1000000u);  // an hour of modelled time
  EXPECT_GE(clock.now_us() - start, 3600ull * 1000000u);
  EXPECT_LT(std::chrono::steady_clock::now() - wall, std::chrono::seconds(60));
  // A bounded wait on a bit that never changes ends by the modelled clock.
  ec::Deadline deadline(clock, 5000);
  uint64_t reads = 0;
  while (!deadline.expired()) {
    platform->ports().read(0x1234);
    ++reads;
  }
  EXPECT_GT(reads, 0u);
  EXPECT_LT(reads, 1000000u);
  EXPECT_EQ(platform->finish_with(0), 0);
}

// The first user holds the machine from its load to its last save: a
// second is refused at once, told who holds it, and can come after.
TEST_F(SimBackend, ASecondUserIsRefusedUntilTheFirstHasSaved) {
  relocate(platform->ports());
  PortsAddress address;
  std::string error;
  ASSERT_TRUE(parse_ports_address("sim:" + dir, address, error));
  EXPECT_EQ(open_platform(address, error), nullptr);
  EXPECT_EQ(error, "sim:" + dir + ": the machine is in use by " + sim::program_name() + " (pid " +
                       std::to_string(getpid()) +
                       "); one user at a time: try again once it has ended");
  EXPECT_EQ(platform->finish_with(0), 0);
  auto second = open_platform(address, error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->ports().read(0x66), 0xFF);  // it loads the first user's run
  EXPECT_EQ(second->finish_with(0), 0);
}

TEST_F(SimBackend, PowerOffSavesAtOnce) {
  relocate(platform->ports());
  platform->power_off();
  auto saved = sim::SimMachine::load(dir);
  EXPECT_TRUE(saved->machine().powered_off());
  EXPECT_EQ(saved->machine().ec_data_port(), 0x202);
  EXPECT_EQ(platform->finish_with(0), 0);
}

// A machine left powered off answers no run: one line that says so, before
// any access, and the machine on disk untouched (no session).
TEST(SimBackendAddress, APoweredOffMachineRefusesTheRunInOneLine) {
  TempDir tmp;
  const std::string dir = tmp / "machine";
  auto machine = sim::SimMachine::create({});
  machine->machine().power_off();
  machine->save(dir);
  PortsAddress address;
  std::string error;
  ASSERT_TRUE(parse_ports_address("sim:" + dir, address, error));
  EXPECT_EQ(open_platform(address, error), nullptr);
  EXPECT_EQ(error, "sim:" + dir + ": " + texts::printed("host.sim.powered_off", dir.c_str()));
  auto saved = sim::SimMachine::load(dir);
  EXPECT_TRUE(saved->machine().powered_off());
  EXPECT_EQ(saved->record().session_list().size(), 0u);
  EXPECT_EQ(saved->machine().access_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / sim::kLockFile));
}

TEST(SimBackendAddress, NotAMachineIsAnErrorNamingTheAddress) {
  TempDir tmp;
  PortsAddress address;
  std::string error;
  ASSERT_TRUE(parse_ports_address("sim:" + (tmp / "nothing"), address, error));
  EXPECT_EQ(open_platform(address, error), nullptr);
  EXPECT_NE(error.find("sim:"), std::string::npos) << error;
}

// A fresh machine in `dir` for a child that opens the sim: platform on it
// (open_sim_or_exit) and ends through exit() mid-run.
class SimBackendDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    make_machine(dir);
  }
  TempDir tmp;
  std::string dir = tmp / "machine";
};

TEST_F(SimBackendDeath, ExitWithoutFinishStillSaves) {
  EXPECT_EXIT(
      {
        auto platform = open_sim_or_exit(dir);
        relocate(platform->ports());
        exit(5);  // the platform still open
      },
      testing::ExitedWithCode(5), "");
  expect_saved_channel(dir, 0x202, 0x206);
}

TEST_F(SimBackendDeath, ASaveThatFailsIsNeverASuccess) {
  EXPECT_EXIT(
      {
        auto platform = open_sim_or_exit(dir);
        // The machine directory turns into a plain file: nothing can be saved.
        std::filesystem::remove_all(dir);
        FILE* f = fopen(dir.c_str(), "w");
        if (f) fclose(f);
        exit(0);
      },
      testing::ExitedWithCode(EXIT_PORTS_FAILED), "the machine could not be saved");
}

// The save at power-off fails: told once, not again by the save at exit.
TEST_F(SimBackendDeath, AFailedSaveAtPowerOffIsToldOnce) {
  const auto once = testing::Truly([](const std::string& err) {
    const std::string line = "the machine could not be saved";
    const size_t first = err.find(line);
    return first != std::string::npos && err.find(line, first + 1) == std::string::npos;
  });
  EXPECT_EXIT(
      {
        auto platform = open_sim_or_exit(dir);
        std::filesystem::remove_all(dir);
        FILE* f = fopen(dir.c_str(), "w");
        if (f) fclose(f);
        platform->power_off();
        exit(0);
      },
      testing::ExitedWithCode(EXIT_PORTS_FAILED), once);
}

}  // namespace
}  // namespace tests
