// EC_PORTS and --listen addresses.
#include "platform/host/ports/ports_address.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace tests {

using namespace platform::host;
namespace {

// Runs parse_ports_address over accepted and refused address strings, then checks
// ports_address_from_env, which takes its string from EC_PORTS. Accepted rows compare every parsed
// field; refused ones need a false return and a non-empty error. The environment cases share one
// process-wide variable, so their fixture saves it before each test and puts it back afterwards.
struct GoodAddress {
  const char* text;
  const char* kind;
  const char* path;
  const char* host;
  uint16_t port;
};

TEST(PortsAddress, ParsesEachBackend) {
  // Only the first colon ends the kind: "sim:a:b" gives the path "a:b". The brackets of "[::1]"
  // are not part of the host, and fields a kind does not use stay empty or 0.
  const GoodAddress cases[] = {
      {"sim:/tmp/machine", "sim", "/tmp/machine", "", 0},
      {"sim:relative dir", "sim", "relative dir", "", 0},
      {"sim:a:b", "sim", "a:b", "", 0},
      {"unix:/tmp/x.sock", "unix", "/tmp/x.sock", "", 0},
      {"unix:x.sock", "unix", "x.sock", "", 0},
      {"tcp:127.0.0.1:5555", "tcp", "", "127.0.0.1", 5555},
      {"tcp:localhost:1", "tcp", "", "localhost", 1},
      {"tcp:[::1]:65535", "tcp", "", "::1", 65535},
  };
  for (const GoodAddress& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh object for each row, so a field left over from the previous one cannot satisfy the
    // empty host or zero port checks.
    PortsAddress a;
    std::string error;
    ASSERT_TRUE(parse_ports_address(c.text, a, error)) << error;
    EXPECT_EQ(a.kind(), c.kind);
    EXPECT_EQ(a.path, c.path);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.text, c.text);
  }
}

TEST(PortsAddress, RefusesMalformedAddressesWithOneLine) {
  // Ports 0 and 65536 sit just outside the accepted 1 to 65535, and an IPv6 host without brackets
  // is refused because its colons blur where the port starts.
  const char* cases[] = {
      "",
      "sim:",
      "sim",
      "SIM:/tmp/m",
      "/tmp/machine",
      "unix:",
      "tcp:",
      "tcp:localhost",
      "tcp::5555",
      "tcp:localhost:",
      "tcp:localhost:0",
      "tcp:localhost:65536",
      "tcp:localhost:99999999",
      "tcp:localhost:12a",
      "tcp:localhost:-1",
      "tcp:::1:5555",
      "tcp:[::1]5555",
      "tcp:[::1]:",
      "tcp:[]:5555",
      "serial:/dev/ttyS0",
      "sim:/tmp/m\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    PortsAddress a;
    std::string error;
    EXPECT_FALSE(parse_ports_address(text, a, error));
    EXPECT_FALSE(error.empty());
    // Holds even for the row that ends in a newline, so the message cannot echo that input raw.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  PortsAddress a;
  std::string error;
  // The path is 201 characters, while sun_path in a Linux sockaddr_un holds 108 bytes.
  EXPECT_FALSE(parse_ports_address("unix:/" + std::string(200, 'x'), a, error));
  EXPECT_NE(error.find("longer than"), std::string::npos) << error;
}

TEST(PortsAddress, ListenerRulesRefuseSimAndAllowPortZero) {
  // Port 0 asks the system to pick a free port when binding, which makes sense only for a
  // listener; the default rules refuse it above.
  AddressRules listen{.allow_sim = false, .allow_port_zero = true};
  PortsAddress a;
  std::string error;
  EXPECT_FALSE(parse_ports_address("sim:/tmp/m", a, error, listen));
  EXPECT_NE(error.find("unix:PATH or tcp:HOST:PORT"), std::string::npos) << error;
  ASSERT_TRUE(parse_ports_address("tcp:127.0.0.1:0", a, error, listen)) << error;
  EXPECT_EQ(a.port, 0);
}

class EcPortsEnv : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("EC_PORTS");
    // Kept apart from old_ so that a variable set to "" is restored as empty, not removed.
    had_ = old != nullptr;
    // Copied, because a later setenv or unsetenv may invalidate the pointer getenv returned.
    if (had_) old_ = old;
  }
  void TearDown() override {
    if (had_) {
      setenv("EC_PORTS", old_.c_str(), 1);
    } else {
      unsetenv("EC_PORTS");
    }
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(EcPortsEnv, UnsetOrEmptyIsAnErrorNotADefault) {
  PortsAddress a;
  std::string error;
  unsetenv("EC_PORTS");
  EXPECT_FALSE(ports_address_from_env(a, error));
  EXPECT_NE(error.find("EC_PORTS is not set"), std::string::npos) << error;
  setenv("EC_PORTS", "", 1);
  // Without this the first message could satisfy the second check.
  error.clear();
  EXPECT_FALSE(ports_address_from_env(a, error));
  EXPECT_NE(error.find("EC_PORTS is not set"), std::string::npos) << error;
}

TEST_F(EcPortsEnv, MalformedValueIsNamedInTheError) {
  PortsAddress a;
  std::string error;
  setenv("EC_PORTS", "direct", 1);
  EXPECT_FALSE(ports_address_from_env(a, error));
  EXPECT_NE(error.find("EC_PORTS"), std::string::npos) << error;
  EXPECT_NE(error.find("\"direct\""), std::string::npos) << error;

  setenv("EC_PORTS", "unix:/tmp/s", 1);
  ASSERT_TRUE(ports_address_from_env(a, error)) << error;
  EXPECT_EQ(a.kind(), "unix");
  EXPECT_EQ(a.path, "/tmp/s");
}

}  // namespace
}  // namespace tests
