// The port server with a recording target: it plays exactly what the client
// sent, answers reads, saves before it closes, and drops clients that send
// malformed lines without playing them.
#include "remote/port_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/ports/remote_ports.h"
#include "remote/socket_io.h"
#include "temp_dir.h"

namespace tests {

using namespace platform::host;
using namespace remote;
namespace {

using tests::TempDir;

class RecordingTarget final : public ServeTarget, public ec::Ports, public ec::Clock {
 public:
  ec::Ports& ports() override { return *this; }
  ec::Clock& clock() override { return *this; }
  uint64_t now_us() override { return 0; }  // the server never reads the time
  uint8_t read(uint16_t port) override {
    log += "r" + std::to_string(port) + " ";
    return static_cast<uint8_t>(port ^ 0x5A);
  }
  void write(uint16_t port, uint8_t value) override {
    log += "w" + std::to_string(port) + "=" + std::to_string(value) + " ";
  }
  void pause_us(uint32_t us) override { log += "s" + std::to_string(us) + " "; }
  void power_off() override { log += "p "; }
  bool save(std::string& error) override {
    ++saves;
    log += "save ";
    if (fail_save) error = "disk full";
    return !fail_save;
  }
  void begin_session(const std::string&) override { ++sessions; }
  std::string log;
  int saves = 0;
  int sessions = 0;
  bool fail_save = false;
};

// A client of the server at `bound` (its address as it reports it); null,
// with `error` saying why, when the address does not parse or no session opens.
std::unique_ptr<RemotePorts> client_of(const std::string& bound, std::string& error) {
  PortsAddress address;
  if (!parse_ports_address(bound, address, error)) return nullptr;
  return RemotePorts::connect(address, error);
}

// Runs serve() on a thread; the stop flag ends it.
class ServerThread {
 public:
  ServerThread(ServeTarget& target, const std::string& listen, bool once, int idle_timeout_s = 300,
               int64_t only_user = -1) {
    std::string error;
    EXPECT_TRUE(platform::host::parse_ports_address(listen, address_, error, {false, true}))
        << error;
    options_.once = once;
    options_.idle_timeout_s = idle_timeout_s;
    options_.only_user = only_user;
    options_.stop = &stop_;
    options_.report = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.push_back(line);
    };
    options_.on_listening = [this](const std::string& bound) {
      std::lock_guard<std::mutex> lock(mutex_);
      bound_ = bound;
      listening_ = true;
    };
    thread_ = std::thread([this, &target] {
      status_ = serve(target, address_, options_, error_);
      finished_ = true;
    });
    for (int i = 0; i < 1000 && !listening() && !done_waiting(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~ServerThread() {
    stop_ = 1;
    if (thread_.joinable()) thread_.join();
  }
  int join() {
    thread_.join();
    return status_;
  }
  void stop() { stop_ = 1; }
  // join(), but a server that is still running after `seconds` is a failure
  // (-1), not a hung test: the thread is then stopped and joined.
  int join_within(int seconds) {
    for (int i = 0; i < seconds * 100 && !finished_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool in_time = finished_;
    stop_ = 1;
    thread_.join();
    return in_time ? status_ : -1;
  }
  bool listening() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listening_;
  }
  std::string bound() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bound_;
  }
  std::vector<std::string> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  const std::string& error() const { return error_; }

 private:
  bool done_waiting() { return !thread_.joinable(); }
  platform::host::PortsAddress address_;
  ServeOptions options_;
  volatile sig_atomic_t stop_ = 0;
  std::thread thread_;
  // Guards listening_, bound_ and reports_, which the server's callbacks write while the test
  // reads them.
  std::mutex mutex_;
  bool listening_ = false;
  std::string bound_;
  std::vector<std::string> reports_;
  std::string error_;
  // What the tests expect from serve(): 0 after a stop or a clean finish, 1 when the only client
  // was dropped, 2 when it could not serve or save. The -1 means no result yet.
  int status_ = -1;
  std::atomic<bool> finished_{false};
};

remote::UniqueFd connect_raw(const std::string& address_text) {
  platform::host::PortsAddress address;
  std::string error;
  EXPECT_TRUE(platform::host::parse_ports_address(address_text, address, error));
  remote::UniqueFd fd = remote::connect_to(address, error);
  EXPECT_TRUE(fd.valid()) << error;
  return fd;
}

// Everything the server sends until it closes (bounded wait).
std::string read_until_close(int fd) {
  std::string got;
  char buf[4096];
  while (remote::wait_readable(fd, 10000)) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

bool reported(ServerThread& server, const std::string& text) {
  for (const std::string& line : server.reports()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Connects a raw socket, sends `text`, half-closes and returns all the
// server sent before it closed.
std::string raw_exchange(const std::string& address_text, const std::string& text) {
  platform::host::PortsAddress address;
  std::string error;
  EXPECT_TRUE(platform::host::parse_ports_address(address_text, address, error));
  remote::UniqueFd fd = remote::connect_to(address, error);
  EXPECT_TRUE(fd.valid()) << error;
  if (!fd.valid()) return "";
  EXPECT_TRUE(remote::write_all(fd.get(), text.data(), text.size(), error)) << error;
  shutdown(fd.get(), SHUT_WR);
  std::string got;
  char buf[256];
  while (remote::wait_readable(fd.get(), 10000)) {
    ssize_t n = recv(fd.get(), buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

TEST(PortServer, PlaysTheClientsLinesInOrderAndSavesOnDisconnect) {
  TempDir dir;
  RecordingTarget target;
  ServerThread server(target, "unix:" + (dir / "m.sock"), true);
  ASSERT_TRUE(server.listening()) << server.error();
  // Ports and values are hexadecimal but the pause is decimal: "S 25" is logged as s25, and "R
  // 0066" as r102. Only that read produces an answer, 0x66 ^ 0x5A = 0x3C.
  std::string answers = raw_exchange(server.bound(), "W 2e 07\nS 25\nR 0066\nr 62\n");
  // "r" is malformed: the lines before it are played, nothing after.
  EXPECT_EQ(answers, "3c\n");
  EXPECT_EQ(server.join(), 1);
  EXPECT_EQ(target.log, "w46=7 s25 r102 save ");
  auto reports = server.reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("line 4 from the client is malformed"), std::string::npos)
      << reports[0];
  EXPECT_NE(reports[0].find("\"r 62\""), std::string::npos) << reports[0];
}

TEST(PortServer, DropsOverlongAndUnfinishedLines) {
  struct Case {
    std::string input;
    std::string played;
    std::string report;
  };
  // Each input has one good line, which must be played, followed or spoiled by a fault: 200
  // characters without a line end, a read cut off by the half-close, and a trailing space. None
  // completes a read, so the client gets no bytes back.
  const Case cases[] = {
      {"W 0062 01\n" + std::string(200, 'W'), "w98=1 save ", "longer than 64"},
      {"W 0062 01\nR 00", "w98=1 save ", "middle of line 2"},
      {"P\nW 0062 01 \n", "p save ", "exactly one space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    TempDir dir;
    RecordingTarget target;
    ServerThread server(target, "unix:" + (dir / "d.sock"), true);
    ASSERT_TRUE(server.listening()) << server.error();
    EXPECT_EQ(raw_exchange(server.bound(), c.input), "");
    EXPECT_EQ(server.join(), 1);
    EXPECT_EQ(target.log, c.played);
    auto reports = server.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
  }
}

TEST(PortServer, ServesClientsOneAfterAnotherOverTcpLoopback) {
  RecordingTarget target;
  ServerThread server(target, "tcp:127.0.0.1:0", false);
  ASSERT_TRUE(server.listening()) << server.error();
  std::string bound = server.bound();
  ASSERT_EQ(bound.rfind("tcp:127.0.0.1:", 0), 0u) << bound;
  for (int client = 0; client < 2; ++client) {
    std::string error;
    auto ports = client_of(bound, error);
    ASSERT_TRUE(ports) << error;
    EXPECT_EQ(ports->read(0x206), static_cast<uint8_t>(0x206 ^ 0x5A));
    ports->write(0x206, 0xDC);
    ASSERT_TRUE(ports->finish(error)) << error;
    // finish() returned: the server has already saved.
    EXPECT_EQ(target.saves, client + 1);
  }
  EXPECT_EQ(target.log, "r518 w518=220 save r518 w518=220 save ");
}

// The stop flag ends the server in every wait: while a client streams
// requests without a pause, while it sends nothing, and while the server
// waits for a client that takes none of its answers.
TEST(PortServer, TheStopFlagEndsEverySessionAndTheMachineIsSaved) {
  enum class Client { streams, silent, takes_no_answers };
  for (Client kind : {Client::streams, Client::silent, Client::takes_no_answers}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempDir dir;
    RecordingTarget target;
    ServerThread server(target, "unix:" + (dir / "s.sock"), false);
    ASSERT_TRUE(server.listening()) << server.error();
    remote::UniqueFd fd = connect_raw(server.bound());
    std::atomic<bool> done{false};
    std::thread client([&] {
      if (kind == Client::silent) return;
      std::string lines;
      for (int i = 0; i < 400; ++i) lines += kind == Client::streams ? "W 0062 01\n" : "R 0066\n";
      std::string error;
      while (!done && remote::write_all(fd.get(), lines.data(), lines.size(), error)) {
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.stop();
    const int status = server.join_within(5);
    done = true;
    shutdown(fd.get(), SHUT_RDWR);
    client.join();
    EXPECT_EQ(status, 0);
    // A client that sent no line played nothing: there is nothing to save.
    EXPECT_EQ(target.saves, kind == Client::silent ? 0 : 1);
  }
}

TEST(PortServer, DropsAClientThatSendsNothingOrTakesNoAnswers) {
  struct Case {
    std::string sent;
    std::string report;
  };
  std::string reads;
  for (int i = 0; i < 200000; ++i) reads += "R 0066\n";
  const Case cases[] = {{"", "the client sent nothing for 1 s; dropping it"},
                        {"W 0062 01\n", "the client sent nothing for 1 s; dropping it"},
                        {reads, "the client took no answers for 1 s; dropping it"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    TempDir dir;
    RecordingTarget target;
    ServerThread server(target, "unix:" + (dir / "i.sock"), true, 1);
    ASSERT_TRUE(server.listening()) << server.error();
    remote::UniqueFd fd = connect_raw(server.bound());
    std::thread client([&] {
      std::string error;
      // The server may close before it has taken every byte: what it
      // answered is the check.
      (void)remote::write_all(fd.get(), c.sent.data(), c.sent.size(), error);
    });
    EXPECT_EQ(server.join_within(20), 1);
    // A client that sent no line had no session: nothing to save.
    EXPECT_EQ(target.saves, c.sent.empty() ? 0 : 1);
    EXPECT_EQ(target.sessions, target.saves);
    EXPECT_TRUE(reported(server, c.report));
    if (c.sent.size() < 100) {
      EXPECT_EQ(read_until_close(fd.get()), "E idle: the session was dropped\n");
    }
    shutdown(fd.get(), SHUT_RDWR);
    client.join();
  }
}

// A client that connects and leaves without a line (another server probing
// whether the socket is live) is no session: nothing is recorded or saved,
// and the next client is served as usual.
TEST(PortServer, AProbeThatSendsNoLineIsNoSession) {
  TempDir dir;
  RecordingTarget target;
  ServerThread server(target, "unix:" + (dir / "p.sock"), false);
  ASSERT_TRUE(server.listening()) << server.error();
  EXPECT_EQ(raw_exchange(server.bound(), ""), "");
  EXPECT_EQ(raw_exchange(server.bound(), "R 0066\n"), "3c\n");
  server.stop();
  EXPECT_EQ(server.join_within(20), 0);
  EXPECT_EQ(target.sessions, 1);
  EXPECT_EQ(target.saves, 1);
  EXPECT_TRUE(reported(server, "a client left before its first line; nothing to save"));
}

// With a user to serve only (ecsim serve --same-user), a client of another
// user is refused with one line and nothing played; a client of that user
// is served, over a unix socket and over loopback tcp alike.
TEST(PortServer, OnlyTheNamedUsersProgramsAreServed) {
  for (const char* listen : {"unix", "tcp"}) {
    SCOPED_TRACE(listen);
    for (const bool same : {true, false}) {
      TempDir dir;
      RecordingTarget target;
      const std::string address =
          std::string(listen) == "unix" ? "unix:" + (dir / "u.sock") : "tcp:127.0.0.1:0";
      ServerThread server(target, address, true, 300,
                          static_cast<int64_t>(geteuid()) + (same ? 0 : 1));
      ASSERT_TRUE(server.listening()) << server.error();
      const std::string answers = raw_exchange(server.bound(), "R 0066\n");
      if (same) {
        EXPECT_EQ(answers, "3c\n");
        EXPECT_EQ(server.join_within(20), 0);
        EXPECT_EQ(target.saves, 1);
      } else {
        EXPECT_EQ(answers, "E refused: only programs of user " + std::to_string(geteuid() + 1) +
                               " may use this machine\n");
        server.stop();
        EXPECT_EQ(server.join_within(20), 0);
        EXPECT_EQ(target.sessions, 0);
        EXPECT_EQ(target.saves, 0);
        EXPECT_EQ(target.log, "");
      }
    }
  }
}

// A second client is told at once that the machine is busy; the first one
// is served on as if nothing happened.
TEST(PortServer, TellsASecondClientTheMachineIsBusy) {
  TempDir dir;
  RecordingTarget target;
  ServerThread server(target, "unix:" + (dir / "b.sock"), true);
  ASSERT_TRUE(server.listening()) << server.error();
  std::string error;
  auto first = client_of(server.bound(), error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->read(0x66), static_cast<uint8_t>(0x66 ^ 0x5A));

  remote::UniqueFd second = connect_raw(server.bound());
  const std::string request = "W 0062 01\nR 0066\n";
  // Refused at once: the server may close before it has read the request.
  (void)remote::write_all(second.get(), request.data(), request.size(), error);
  EXPECT_EQ(read_until_close(second.get()), "E busy: another client is using the machine\n");

  EXPECT_EQ(first->read(0x62), static_cast<uint8_t>(0x62 ^ 0x5A));
  ASSERT_TRUE(first->finish(error)) << error;
  EXPECT_EQ(server.join_within(10), 0);
  EXPECT_EQ(target.log, "r102 r98 save ");  // nothing of the second client was played
  EXPECT_TRUE(reported(server, "turned a second client away: the machine is busy"));
}

TEST(PortServer, RefusesNonLoopbackTcpUnlessAllowed) {
  RecordingTarget target;
  platform::host::PortsAddress address;
  std::string error;
  ASSERT_TRUE(platform::host::parse_ports_address("tcp:0.0.0.0:0", address, error, {false, true}));
  ServeOptions options;
  EXPECT_EQ(serve(target, address, options, error), 2);
  EXPECT_NE(error.find("not a loopback address"), std::string::npos) << error;
}

TEST(PortServer, RefusesAPathThatIsNotASocket) {
  TempDir dir;
  std::string path = dir / "plain";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  RecordingTarget target;
  platform::host::PortsAddress address;
  std::string error;
  // The address itself is well formed and parses; it is serve() that finds an ordinary file at the
  // path.
  ASSERT_TRUE(platform::host::parse_ports_address("unix:" + path, address, error, {false, false}));
  EXPECT_EQ(serve(target, address, {}, error), 2);
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
}

// The close is the client's proof of the save: a failed save is told first,
// and the client's session does not end as a success.
TEST(PortServer, AFailedSaveStopsTheServerWithAnError) {
  TempDir dir;
  RecordingTarget target;
  target.fail_save = true;
  ServerThread server(target, "unix:" + (dir / "f.sock"), false);
  ASSERT_TRUE(server.listening()) << server.error();
  EXPECT_EQ(raw_exchange(server.bound(), "W 0062 01\n"),
            "E unsaved: the machine could not be saved\n");
  EXPECT_EQ(server.join(), 2);
  EXPECT_EQ(server.error(), "disk full");
}

TEST(PortServer, AClientWhoseRunWasNotSavedFails) {
  TempDir dir;
  RecordingTarget target;
  target.fail_save = true;
  ServerThread server(target, "unix:" + (dir / "u.sock"), true);
  ASSERT_TRUE(server.listening()) << server.error();
  std::string error;
  auto client = client_of(server.bound(), error);
  ASSERT_TRUE(client) << error;
  client->write(0x62, 0x01);
  EXPECT_FALSE(client->finish(error));
  EXPECT_EQ(error, server.bound() +
                       ": the port server ended the session: unsaved: the machine could not be "
                       "saved");
  EXPECT_EQ(server.join_within(10), 2);
}

// A client on a unix socket hands the server memory with its first lines;
// once taken, the session goes through it. The server plays the same
// lines, in the same order, as over TCP, where nothing is offered.
TEST(SharedMemory, ASessionPlaysTheSameLinesAsOverTheSocket) {
  std::vector<std::string> logs;
  for (const char* listen : {"unix:", "tcp:127.0.0.1:0"}) {
    SCOPED_TRACE(listen);
    TempDir dir;
    RecordingTarget target;
    const bool unix_socket = std::string(listen) == "unix:";
    ServerThread server(target, unix_socket ? "unix:" + (dir / "l.sock") : listen, true);
    ASSERT_TRUE(server.listening()) << server.error();
    std::string error;
    auto client = client_of(server.bound(), error);
    ASSERT_TRUE(client) << error;
    client->write(0x2E, 0x07);
    client->clock().pause_us(25);
    EXPECT_FALSE(client->shared());
    EXPECT_EQ(client->read(0x66), 0x66 ^ 0x5A);
    EXPECT_EQ(client->shared(), unix_socket);
    for (int i = 0; i < 3000; ++i) {
      client->write(0x62, static_cast<uint8_t>(i));
      ASSERT_EQ(client->read(static_cast<uint16_t>(0x100 + i)),
                static_cast<uint8_t>((0x100 + i) ^ 0x5A));
    }
    // A batch beyond one flush: the buffered writes go through whole.
    for (int i = 0; i < 20000; ++i) client->write(0x80, static_cast<uint8_t>(i));
    EXPECT_TRUE(client->power_off(error));
    ASSERT_TRUE(client->finish(error)) << error;
    EXPECT_EQ(server.join_within(10), 0);
    logs.push_back(target.log);
  }
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_NE(logs[0].find("w46=7 s25 r102 w98=0 r256 "), std::string::npos);
  EXPECT_EQ(logs[0].substr(logs[0].size() - 7), "p save ");
}

// The idle limit counts from the client's last batch: one every 300 ms is
// never dropped under a 1 s limit; one silent for longer is.
TEST(SharedMemory, TheIdleLimitCountsFromTheLastBatch) {
  TempDir dir;
  RecordingTarget target;
  ServerThread server(target, "unix:" + (dir / "i.sock"), true, 1);
  ASSERT_TRUE(server.listening()) << server.error();
  std::string error;
  auto client = client_of(server.bound(), error);
  ASSERT_TRUE(client) << error;
  for (int i = 0; i < 300; ++i) client->read(0x66);  // past a look at the clock
  ASSERT_TRUE(client->shared());
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(client->read(0x62), 0x62 ^ 0x5A);
  }
  ASSERT_TRUE(client->finish(error)) << error;
  EXPECT_EQ(server.join_within(10), 0);
}

class SharedMemoryDeath : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The server's end line reaches a client waiting on the memory, which ends
// with it as over the socket; it never takes it for a byte.
TEST_F(SharedMemoryDeath, TheServersEndLineEndsTheClient) {
  TempDir dir;
  const std::string listen = "unix:" + (dir / "e.sock");
  EXPECT_EXIT(
      {
        RecordingTarget target;
        ServerThread server(target, listen, true);
        platform::host::PortsAddress address;
        std::string error;
        if (!platform::host::parse_ports_address(server.bound(), address, error)) _exit(98);
        auto client = platform::host::RemotePorts::connect(address, error);
        if (!client) _exit(99);
        client->read(0x66);
        if (!client->shared()) _exit(98);
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client->read(0x66);
        _exit(0);
      },
      testing::ExitedWithCode(platform::host::EXIT_PORTS_FAILED),
      "the port server ended the session: stopped: the port server is shutting down");
}

TEST_F(SharedMemoryDeath, AClientSilentPastTheIdleLimitIsDropped) {
  TempDir dir;
  const std::string listen = "unix:" + (dir / "d.sock");
  EXPECT_EXIT(
      {
        RecordingTarget target;
        ServerThread server(target, listen, true, 1);
        platform::host::PortsAddress address;
        std::string error;
        if (!platform::host::parse_ports_address(server.bound(), address, error)) _exit(98);
        auto client = platform::host::RemotePorts::connect(address, error);
        if (!client) _exit(99);
        client->read(0x66);
        if (!client->shared()) _exit(98);
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        client->read(0x66);
        _exit(0);
      },
      testing::ExitedWithCode(platform::host::EXIT_PORTS_FAILED),
      "the port server ended the session: idle: the session was dropped");
}

}  // namespace
}  // namespace tests
