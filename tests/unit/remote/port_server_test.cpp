// The port server with a recording target: it plays exactly what the client
// sent, answers reads, saves before it closes, and drops clients that send
// malformed lines without playing them.
#include "platform/host/ecsim/port_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/ports/remote_ports.h"
#include "platform/host/ports/socket_io.h"
#include "temp_dir.h"

namespace ecsim {
namespace {

using host::testing_support::TempDir;

class RecordingTarget final : public ServeTarget {
 public:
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
  std::string log;
  int saves = 0;
  bool fail_save = false;
};

// Runs serve() on a thread; the stop flag ends it.
class ServerThread {
 public:
  ServerThread(ServeTarget& target, const std::string& listen, bool once) {
    std::string error;
    EXPECT_TRUE(host::parse_ports_address(listen, address_, error, {false, true})) << error;
    options_.once = once;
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
    thread_ = std::thread([this, &target] { status_ = serve(target, address_, options_, error_); });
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
  host::PortsAddress address_;
  ServeOptions options_;
  volatile sig_atomic_t stop_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  bool listening_ = false;
  std::string bound_;
  std::vector<std::string> reports_;
  std::string error_;
  int status_ = -1;
};

// Connects a raw socket, sends `text`, half-closes and returns all the
// server sent before it closed.
std::string raw_exchange(const std::string& address_text, const std::string& text) {
  host::PortsAddress address;
  std::string error;
  EXPECT_TRUE(host::parse_ports_address(address_text, address, error));
  host::UniqueFd fd = host::connect_to(address, error);
  EXPECT_TRUE(fd.valid()) << error;
  if (!fd.valid()) return "";
  host::write_all(fd.get(), text.data(), text.size(), error);
  shutdown(fd.get(), SHUT_WR);
  std::string got;
  char buf[256];
  while (host::wait_readable(fd.get(), 10000)) {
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
    host::PortsAddress address;
    std::string error;
    ASSERT_TRUE(host::parse_ports_address(bound, address, error));
    auto ports = host::RemotePorts::connect(address, error);
    ASSERT_TRUE(ports) << error;
    EXPECT_EQ(ports->read(0x206), static_cast<uint8_t>(0x206 ^ 0x5A));
    ports->write(0x206, 0xDC);
    ASSERT_TRUE(ports->finish(error)) << error;
    // finish() returned: the server has already saved.
    EXPECT_EQ(target.saves, client + 1);
  }
  EXPECT_EQ(target.log, "r518 w518=220 save r518 w518=220 save ");
}

TEST(PortServer, RefusesNonLoopbackTcpUnlessAllowed) {
  RecordingTarget target;
  host::PortsAddress address;
  std::string error;
  ASSERT_TRUE(host::parse_ports_address("tcp:0.0.0.0:0", address, error, {false, true}));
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
  host::PortsAddress address;
  std::string error;
  ASSERT_TRUE(host::parse_ports_address("unix:" + path, address, error, {false, false}));
  EXPECT_EQ(serve(target, address, {}, error), 2);
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
}

TEST(PortServer, AFailedSaveStopsTheServerWithAnError) {
  TempDir dir;
  RecordingTarget target;
  target.fail_save = true;
  ServerThread server(target, "unix:" + (dir / "f.sock"), false);
  ASSERT_TRUE(server.listening()) << server.error();
  raw_exchange(server.bound(), "W 0062 01\n");
  EXPECT_EQ(server.join(), 2);
  EXPECT_EQ(server.error(), "disk full");
}

}  // namespace
}  // namespace ecsim
