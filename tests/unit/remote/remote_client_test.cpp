// The remote port client against a scripted server on a unix socket: what it
// puts on the wire, when it flushes, and how it fails when the server goes.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/ports/platform.h"
#include "platform/host/ports/program_run.h"
#include "platform/host/ports/remote_ports.h"
#include "remote/socket_io.h"
#include "temp_dir.h"

namespace tests {

using namespace platform::host;
using namespace remote;
namespace {

using tests::TempDir;

// A client's lines without the I lines it ends with (what it tells about
// itself), which go to `told`. The I lines must all come last.
std::string accesses(const std::string& lines, std::string* told = nullptr) {
  size_t first_info = lines.size();
  for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
    const bool info = lines.compare(at, 2, "I ") == 0;
    if (info && first_info == lines.size()) first_info = at;
    EXPECT_TRUE(info || first_info == lines.size()) << "a line after the I lines: " << lines;
    if (lines.find('\n', at) == std::string::npos) break;
  }
  if (told) *told = lines.substr(first_info);
  return lines.substr(0, first_info);
}

// The I lines this test program sends, with an exit line when one is given.
std::string told_lines(const char* exit_status) {
  const ProgramRun run = this_program();
  std::string out;
  append_info(out, kInfoProgram, run.program);
  for (const std::string& a : run.arguments) append_info(out, kInfoArgument, a);
  if (exit_status) append_info(out, kInfoExit, exit_status);
  return out;
}

// Accepts one client and records its lines. Reads are answered from
// `answers` (port -> line to send); a port mapped to "" makes the server hang
// up instead of answering, one mapped to "-" leaves the read unanswered.
class ScriptedServer {
 public:
  explicit ScriptedServer(const std::string& socket_path) {
    std::string error, bound;
    EXPECT_TRUE(parse_ports_address("unix:" + socket_path, address_, error)) << error;
    listener_ = listen_on(address_, {}, bound, error);
    EXPECT_TRUE(listener_.valid()) << error;
  }
  ~ScriptedServer() { join(); }

  // Returns once the thread is up and about to wait for its client: a death
  // test forks right after, and a thread still starting (the sanitizers'
  // allocator is busy with it) would leave the child a lock nobody frees.
  void start(std::map<uint16_t, std::string> answers) {
    thread_ = std::thread([this, answers = std::move(answers)] {
      ready_.store(true);
      serve(answers);
    });
    while (!ready_.load()) std::this_thread::yield();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  const PortsAddress& address() const { return address_; }
  // Every line the client sent, each with its '\n'.
  std::string lines;
  // The lines that had arrived when each read was answered.
  std::vector<std::string> seen_at_read;

 private:
  void serve(const std::map<uint16_t, std::string>& answers) {
    if (!wait_readable(listener_.get(), 10000)) return;
    UniqueFd client(accept(listener_.get(), nullptr, nullptr));
    LineReader reader(client.get(), 64);
    std::string_view line;
    std::string error;
    while (reader.next(line, error) == LineReader::Result::line) {
      lines += std::string(line) + "\n";
      if (line.size() > 2 && line[0] == 'R') {
        uint16_t port = static_cast<uint16_t>(std::stoul(std::string(line.substr(2)), nullptr, 16));
        auto it = answers.find(port);
        std::string answer = it == answers.end() ? "ff" : it->second;
        if (answer.empty()) return;   // hang up
        if (answer == "-") continue;  // never answer
        seen_at_read.push_back(lines);
        answer += "\n";
        // A client that has gone is what some of the cases are about.
        (void)write_all(client.get(), answer.data(), answer.size(), error);
      }
    }
  }

  PortsAddress address_;
  UniqueFd listener_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
};

TEST(RemoteClient, SpeaksTheProtocolAndFlushesBeforeEachRead) {
  TempDir dir;
  ScriptedServer server(dir / "s.sock");
  server.start({{0x66, "08"}, {0x62, "A5"}});
  std::string error;
  auto ports = RemotePorts::connect(server.address(), error);
  ASSERT_TRUE(ports) << error;

  ports->write(0x2E, 0x07);
  ports->write(0x2F, 0x11);
  ports->clock().pause_us(1500);
  EXPECT_EQ(ports->read(0x66), 0x08);
  EXPECT_EQ(ports->read(0x62), 0xA5);
  EXPECT_EQ(ports->read(0x1234), 0xFF);
  ports->write(0x206, 0xDC);
  EXPECT_TRUE(ports->power_off(error));
  ASSERT_TRUE(ports->finish(error)) << error;
  server.join();

  std::string told;
  EXPECT_EQ(accesses(server.lines, &told),
            "W 002e 07\nW 002f 11\nS 1500\nR 0066\nR 0062\nR 1234\nW 0206 dc\nP\n");
  EXPECT_EQ(told.rfind(told_lines(nullptr), 0), 0u) << told;
  // Everything written before a read had reached the server when it answered.
  ASSERT_EQ(server.seen_at_read.size(), 3u);
  EXPECT_EQ(server.seen_at_read[0], "W 002e 07\nW 002f 11\nS 1500\nR 0066\n");
  // finish() is idempotent.
  EXPECT_TRUE(ports->finish(error));
}

// The memory a unix client offers with its first lines is lost on a server
// that does not take it (it reads without SCM_RIGHTS): the session stays
// on the socket, line for line.
TEST(RemoteClient, AServerThatDoesNotTakeTheMemoryKeepsTheSocket) {
  TempDir dir;
  ScriptedServer server(dir / "o.sock");
  server.start({{0x66, "08"}, {0x62, "A5"}});
  std::string error;
  auto ports = RemotePorts::connect(server.address(), error);
  ASSERT_TRUE(ports) << error;
  EXPECT_EQ(ports->read(0x66), 0x08);
  EXPECT_FALSE(ports->shared());
  ports->write(0x2E, 0x07);
  EXPECT_EQ(ports->read(0x62), 0xA5);
  ASSERT_TRUE(ports->finish(error)) << error;
  server.join();
  EXPECT_EQ(accesses(server.lines, nullptr), "R 0066\nW 002e 07\nR 0062\n");
}

TEST(RemoteClient, ConnectFailureNamesTheAddress) {
  TempDir dir;
  PortsAddress address;
  std::string error;
  ASSERT_TRUE(parse_ports_address("unix:" + (dir / "nobody.sock"), address, error));
  EXPECT_EQ(RemotePorts::connect(address, error), nullptr);
  EXPECT_NE(error.find(address.text), std::string::npos) << error;

  ASSERT_TRUE(parse_ports_address("tcp:127.0.0.1:1", address, error));
  EXPECT_EQ(RemotePorts::connect(address, error), nullptr);
  EXPECT_NE(error.find("tcp:127.0.0.1:1"), std::string::npos) << error;
}

TEST(RemoteClient, OpenPlatformPicksTheRemoteBackend) {
  TempDir dir;
  ScriptedServer server(dir / "p.sock");
  server.start({{0x66, "00"}});
  std::string error;
  auto platform = open_platform(server.address(), error);
  ASSERT_TRUE(platform) << error;
  EXPECT_EQ(platform->ports().read(0x66), 0x00);
  EXPECT_EQ(platform->backend().name(), server.address().text);
  EXPECT_EQ(platform->finish_with(3), 3);
  server.join();
  std::string told;
  EXPECT_EQ(accesses(server.lines, &told), "R 0066\n");
  EXPECT_EQ(told, told_lines("3"));
}

// The client ends the program when the server goes away: one line naming
// the backend, exit status EXIT_PORTS_FAILED.
class RemoteClientDeath : public testing::Test {
 protected:
  // Forking keeps the parent's scripted server reachable from the child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// In the child: a scripted server that meets a read of port 0x66 with
// `answer`; the read must end the program, never return a byte.
void read_and_end(const std::string& socket_path, const std::string& answer) {
  ScriptedServer server(socket_path);
  server.start({{0x66, answer}});
  std::string error;
  auto ports = RemotePorts::connect(server.address(), error);
  if (!ports) _exit(99);
  ports->read(0x66);
  _exit(0);
}

TEST_F(RemoteClientDeath, ServerHangsUpInsteadOfAnswering) {
  TempDir dir;
  EXPECT_EXIT(
      read_and_end(dir / "h.sock", ""), testing::ExitedWithCode(EXIT_PORTS_FAILED),
      "unix:.*h\\.sock: connection to the port server lost: the server closed the connection");
}

TEST_F(RemoteClientDeath, BadAnswerIsAFailureNotAByte) {
  TempDir dir;
  EXPECT_EXIT(read_and_end(dir / "b.sock", "zz"), testing::ExitedWithCode(EXIT_PORTS_FAILED),
              "bad answer \"zz\" to a read of port 102");
}

TEST_F(RemoteClientDeath, AnUnansweredReadEndsAfterTheTimeLimit) {
  TempDir dir;
  setenv("EC_PORTS_TIMEOUT", "1", 1);
  EXPECT_EXIT(read_and_end(dir / "t.sock", "-"), testing::ExitedWithCode(EXIT_PORTS_FAILED),
              "unit_remote: unix:.*t\\.sock: the port server did not answer within 1 s");
  unsetenv("EC_PORTS_TIMEOUT");
}

TEST_F(RemoteClientDeath, TheServersEndLineIsReportedInPlaceOfAnAnswer) {
  TempDir dir;
  EXPECT_EXIT(
      read_and_end(dir / "e.sock", "E busy: another client is using the machine"),
      testing::ExitedWithCode(EXIT_PORTS_FAILED),
      "unit_remote: unix:.*e\\.sock: the port server ended the session: busy: another client is "
      "using the machine");
}

TEST(RemoteClient, TheTimeLimitMustBeWholeSeconds) {
  for (const char* bad : {"0", "abc", "1.5", "-3", "86401", "999999999999"}) {
    SCOPED_TRACE(bad);
    setenv("EC_PORTS_TIMEOUT", bad, 1);
    int ms = 0;
    std::string error;
    EXPECT_FALSE(RemotePorts::timeout_from_env(ms, error));
    EXPECT_NE(error.find("EC_PORTS_TIMEOUT must be a whole number of seconds"), std::string::npos)
        << error;
  }
  setenv("EC_PORTS_TIMEOUT", "5", 1);
  int ms = 0;
  std::string error;
  EXPECT_TRUE(RemotePorts::timeout_from_env(ms, error)) << error;
  EXPECT_EQ(ms, 5000);
  unsetenv("EC_PORTS_TIMEOUT");
  EXPECT_TRUE(RemotePorts::timeout_from_env(ms, error)) << error;
  EXPECT_EQ(ms, RemotePorts::kDefaultTimeoutS * 1000);
}

TEST_F(RemoteClientDeath, ExitFlushesPendingWrites) {
  // The program ends through exit() with writes still buffered: the
  // platform's exit handler flushes them and closes the session; exit status
  // unchanged.
  TempDir dir;
  ScriptedServer server(dir / "x.sock");
  server.start({});
  std::string address = server.address().text;
  EXPECT_EXIT(
      {
        PortsAddress a;
        std::string error;
        if (!parse_ports_address(address, a, error)) _exit(98);
        auto platform = open_platform(a, error);
        if (!platform) _exit(99);
        platform->ports().write(0x62, 0x5A);
        exit(7);  // left open, as a program calling exit() would
      },
      testing::ExitedWithCode(7), "");
  server.join();
  EXPECT_EQ(accesses(server.lines), "W 0062 5a\n");
}

}  // namespace
}  // namespace tests
