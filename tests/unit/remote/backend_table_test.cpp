// The backend table and the trace wrapper: every row is reached by its own
// address form and by nothing else; the refusal lines the table builds stay
// as they were; a wrapper holds its inner address and ends like any other
// backend, through the platform: at finish, at exit and on an interrupt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/host/ports/backend_table.h"
#include "platform/host/ports/platform.h"
#include "sim/host/sim_machine.h"
#include "temp_dir.h"

namespace tests {

using namespace platform::host;
namespace {

using tests::TempDir;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(BackendTable, EachRowIsFoundByItsOwnFormOnly) {
  std::set<std::string> names;
  for (const PortsBackendRow& row : ports_backends()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "two rows named alike";
    ASSERT_NE(row.parse, nullptr);
    ASSERT_NE(row.open, nullptr);
    const std::string name = row.name;
    EXPECT_EQ(find_ports_backend(row.takes_argument ? name + ":x" : name), &row);
    EXPECT_EQ(find_ports_backend(row.takes_argument ? name : name + ":x"), nullptr);
    EXPECT_EQ(find_ports_backend(name + "x:y"), nullptr);
  }
}

// The lines a user sees for a missing or unknown address, word for word.
TEST(BackendTable, TheListedFormsAreTheRefusalLinesOfOld) {
  EXPECT_EQ(ports_forms(false), "sim:DIR, unix:PATH, tcp:HOST:PORT, io or devport");
  EXPECT_EQ(ports_forms(true), "unix:PATH or tcp:HOST:PORT");
  const struct {
    const char* text;
    AddressRules rules;
    const char* error;
  } cases[] = {
      {"serial:/dev/ttyS0",
       {},
       "bad port address \"serial:/dev/ttyS0\": expected sim:DIR, unix:PATH, tcp:HOST:PORT, io or "
       "devport"},
      {"io", {false, true}, "bad port address \"io\": expected unix:PATH or tcp:HOST:PORT"},
      {"sim:/m",
       {false, true},
       "bad port address \"sim:/m\": a simulated machine cannot be listened on; expected "
       "unix:PATH or tcp:HOST:PORT"},
      {"trace:t:unix:/s",
       {false, true},
       "bad port address \"trace:t:unix:/s\": expected unix:PATH or tcp:HOST:PORT"},
      {"sim:", {}, "bad port address \"sim:\": the machine directory is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PortsAddress a;
    std::string error;
    EXPECT_FALSE(parse_ports_address(c.text, a, error, c.rules));
    EXPECT_EQ(error, c.error);
  }
}

TEST(TraceAddress, HoldsItsInnerAddress) {
  PortsAddress a;
  std::string error;
  ASSERT_TRUE(parse_ports_address("trace:t.log:trace:u.log:tcp:[::1]:7", a, error)) << error;
  EXPECT_EQ(a.kind(), "trace");
  EXPECT_EQ(a.path, "t.log");
  ASSERT_TRUE(a.inner);
  EXPECT_EQ(a.inner->kind(), "trace");
  EXPECT_EQ(a.inner->path, "u.log");
  EXPECT_EQ(a.inner->text, "trace:u.log:tcp:[::1]:7");
  ASSERT_TRUE(a.inner->inner);
  EXPECT_EQ(a.inner->inner->kind(), "tcp");
  EXPECT_EQ(a.inner->inner->host, "::1");
  EXPECT_EQ(a.inner->inner->port, 7);
  EXPECT_EQ(a.inner->inner->socket, remote::SocketFamily::tcp);
}

TEST(TraceAddress, RefusesWhatItCannotUseWithOneLine) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"trace:", "expected trace:FILE:ADDRESS"},
      {"trace:t.log", "expected trace:FILE:ADDRESS"},
      {"trace::sim:/m", "the trace file is empty"},
      {"trace:t.log:sim:", "the machine directory is empty"},
      {"trace:t.log:bogus", "expected sim:DIR, unix:PATH, tcp:HOST:PORT, io or devport"},
      {"trace:a:trace:b:trace:c:trace:d:trace:e:io", "wrappers nest at most 4 deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PortsAddress a;
    std::string error;
    EXPECT_FALSE(parse_ports_address(c.text, a, error));
    EXPECT_EQ(error, "bad port address \"" + std::string(c.text) + "\": " + c.reason);
  }
  PortsAddress a;
  std::string error;
  EXPECT_TRUE(parse_ports_address("trace:a:trace:b:trace:c:trace:d:io", a, error)) << error;
}

// A machine in `dir` and the trace platform over it.
class TraceOnSim : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    sim::SimMachine::create({})->save(dir);
  }
  // For the tests and their children: the platform, or exit code 99.
  std::unique_ptr<Platform> open() {
    PortsAddress address;
    std::string error;
    if (!parse_ports_address(address_text, address, error)) _exit(98);
    auto platform = open_platform(address, error);
    if (!platform) _exit(99);
    return platform;
  }
  uint8_t saved_pic_mask() { return sim::SimMachine::load(dir)->machine().pic_mask(); }

  TempDir tmp;
  std::string dir = tmp / "machine";
  std::string trace = tmp / "trace.txt";
  std::string address_text = "trace:" + trace + ":sim:" + dir;
};

TEST_F(TraceOnSim, EachAccessIsOneLineAndTheMachineIsSaved) {
  auto platform = open();
  platform->ports().write(0x21, 0x12);
  platform->clock().pause_us(1500);
  const uint8_t mask = platform->ports().read(0x21);
  EXPECT_EQ(mask, 0x12);  // the inner backend's answer, passed through
  std::string error;
  ASSERT_TRUE(platform->finish(error)) << error;
  EXPECT_EQ(file_text(trace), "W 0021 12\nS 1500\nR 0021 = 12\n");
  EXPECT_EQ(saved_pic_mask(), 0x12);
  // A second session appends.
  platform = open();
  platform->ports().write(0x21, 0x34);
  ASSERT_TRUE(platform->finish(error)) << error;
  EXPECT_EQ(file_text(trace), "W 0021 12\nS 1500\nR 0021 = 12\nW 0021 34\n");
}

TEST_F(TraceOnSim, ExitWithoutFinishWritesTheTraceAndSaves) {
  EXPECT_EXIT(
      {
        auto platform = open();
        platform->ports().write(0x21, 0x56);
        exit(5);  // the platform still open
      },
      testing::ExitedWithCode(5), "");
  EXPECT_EQ(file_text(trace), "W 0021 56\n");
  EXPECT_EQ(saved_pic_mask(), 0x56);
}

// The interrupt is the inner sim: backend's: saved as it stands, its line
// under the wrapper's name, 128 + the signal; the trace has every access.
TEST_F(TraceOnSim, AnInterruptEndsItAsItEndsTheInnerBackend) {
  EXPECT_EXIT(
      {
        auto platform = open();
        platform->ports().write(0x21, 0x78);
        kill(getpid(), SIGTERM);
        for (;;) platform->ports().read(0x21);  // until the guard ends the program
      },
      testing::ExitedWithCode(128 + SIGTERM),
      address_text + ": SIGTERM received; the machine was saved as it stands\n$");
  EXPECT_EQ(saved_pic_mask(), 0x78);
  const std::string lines = file_text(trace);
  EXPECT_EQ(lines.rfind("W 0021 78\nR 0021 = 78\n", 0), 0u) << lines.substr(0, 80);
  EXPECT_EQ(lines.back(), '\n');  // whole lines only
}

TEST_F(TraceOnSim, ATraceThatCannotBeWrittenFailsTheFinishNotTheSave) {
  // A trace already at the file-size limit takes no more; the machine's
  // own files stay below it.
  constexpr rlim_t kLimit = 16u << 20;
  std::filesystem::resize_file((std::ofstream(trace), trace), kLimit);
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = kLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        auto platform = open();
        platform->ports().write(0x21, 0x9A);
        std::string error;
        if (platform->finish(error)) _exit(0);
        std::fprintf(stderr, "%s\n", error.c_str());
        _exit(3);
      },
      testing::ExitedWithCode(3),
      "^" + address_text + ": cannot write the trace to " + trace + ": File too large\n$");
  EXPECT_EQ(saved_pic_mask(), 0x9A);
}

TEST_F(TraceOnSim, AFileThatCannotBeOpenedLeavesTheMachineAlone) {
  // A FIFO with no reader would hold the open for ever: it is refused at once.
  const std::string fifo = tmp / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {tmp / "no/such/dir/t.txt", "No such file or directory"},
      {fifo, "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
      {"/dev/full", "it is not a regular file"},
  };
  PortsAddress address;
  std::string error;
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(file);
    address_text = "trace:" + file + ":sim:" + dir;
    ASSERT_TRUE(parse_ports_address(address_text, address, error)) << error;
    EXPECT_EQ(open_platform(address, error), nullptr);
    EXPECT_EQ(error, address_text + ": cannot open the trace file " + address.path + ": " + reason);
  }
  // Not held: the machine opens at once.
  PortsAddress plain;
  ASSERT_TRUE(parse_ports_address("sim:" + dir, plain, error));
  EXPECT_NE(open_platform(plain, error), nullptr) << error;
}

}  // namespace
}  // namespace tests
