// The real-port backends without real ports: /dev/port's backend on a
// stand-in file whose offsets are the ports, the address forms that choose
// them, and the one line that says what is missing without privilege.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/ports/direct_ports.h"
#include "platform/host/ports/platform.h"
#include "platform/host/ports/ports_address.h"
#include "temp_dir.h"

namespace tests {

using namespace platform::host;
namespace {

using tests::TempDir;

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::vector<uint8_t> bytes(0x400);
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::read(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  return bytes;
}

TEST(DevPort, EachPortIsTheByteAtItsOffset) {
  TempDir dir;
  const std::string device = dir.path() + "/port";
  std::vector<uint8_t> ports(0x400);
  for (size_t i = 0; i < ports.size(); ++i) ports[i] = static_cast<uint8_t>(i ^ 0x5A);
  const int fd = ::open(device.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, ports.data(), ports.size()), static_cast<ssize_t>(ports.size()));
  ::close(fd);

  std::string error;
  auto backend = open_devport(device, error);
  ASSERT_TRUE(backend) << error;
  EXPECT_EQ(backend->read(0x66), 0x66 ^ 0x5A);
  EXPECT_EQ(backend->read(0x206), static_cast<uint8_t>(0x206 ^ 0x5A));
  backend->write(0x62, 0xDC);
  backend->write(0x2E, 0x07);
  backend->write(0x303, 0x11);
  EXPECT_EQ(backend->read(0x62), 0xDC);
  std::vector<uint8_t> expected = ports;
  expected[0x62] = 0xDC;
  expected[0x2E] = 0x07;
  expected[0x303] = 0x11;
  EXPECT_EQ(file_bytes(device), expected);  // nothing else touched
  const uint64_t before = backend->clock().now_us();
  backend->clock().pause_us(2000);
  EXPECT_GE(backend->clock().now_us() - before, 2000u);  // a real pause
  EXPECT_TRUE(backend->finish(error));
}

// SIGINT between the flash-mode entry (0xDC on the command port) and the
// exit (0xFC) is told once and takes effect only after the exit: the
// platform holds it for a backend that drives a real EC.
TEST(DevPortDeathTest, AnInterruptWaitsUntilFlashModeIsLeft) {
  TempDir dir;
  const std::string device = dir.path() + "/port";
  const int fd = ::open(device.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 0x400), 0);
  ::close(fd);
  EXPECT_EXIT(
      {
        std::string error;
        auto backend = open_devport(device, error);
        if (!backend) _exit(3);
        Platform platform(std::move(backend));
        ec::Ports& ports = platform.ports();
        ports.write(0x206, 0xDC);
        ::kill(::getpid(), SIGINT);
        ::usleep(300'000);  // the signal thread has had it by now
        std::fprintf(stderr, "still in flash mode\n");
        ports.write(0x62, 0xFC);  // a data byte: not the exit
        std::fprintf(stderr, "data byte passed\n");
        ports.write(0x206, 0xFC);
        ::usleep(300'000);
        _exit(0);  // not reached: the held SIGINT ends the program
      },
      ::testing::ExitedWithCode(130),
      "SIGINT received: the EC is in flash mode.*\n.*still in flash mode\ndata byte passed");
}

TEST(DevPort, AMissingDeviceIsOneLine) {
  std::string error;
  EXPECT_FALSE(open_devport("/nonexistent/port", error));
  EXPECT_EQ(error,
            "EC_PORTS=devport: cannot open /nonexistent/port: no such device (a kernel without "
            "/dev/port)");
}

TEST(DirectPorts, PrivilegeErrorsNameWhatIsMissing) {
  if (geteuid() == 0) {
    // Root: a refusal can only be the kernel's lockdown or a dropped capability.
    const std::string text = missing_privilege(EPERM);
    EXPECT_TRUE(text.find("locked down") != std::string::npos ||
                text.find("CAP_SYS_RAWIO") != std::string::npos ||
                text == "Operation not permitted")
        << text;
  } else {
    EXPECT_EQ(missing_privilege(EPERM), "run it as root or with CAP_SYS_RAWIO");
    EXPECT_EQ(missing_privilege(EACCES), "run it as root or with CAP_SYS_RAWIO");
  }
  EXPECT_EQ(missing_privilege(EIO), "Input/output error");
}

TEST(DirectPorts, OnlyTheProgramsPortsAreAskedFor) {
  std::vector<uint16_t> ports;
  for (const uint16_t* p = kProgramPorts; *p != 0; ++p) ports.push_back(*p);
  EXPECT_EQ(ports, (std::vector<uint16_t>{0x21, 0x2E, 0x2F, 0x4E, 0x4F, 0x60, 0x64, 0x62, 0x66,
                                          0x202, 0x206, 0x300, 0x301, 0x302, 0x303}));
}

TEST(DirectPorts, ChosenOnlyByName) {
  struct Case {
    const char* text;
    bool ok;
    const char* kind;
  };
  const Case cases[] = {
      {"io", true, "io"}, {"devport", true, "devport"}, {"io:", false, ""},
      {"IO", false, ""},  {"devport:/x", false, ""},    {"dev", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PortsAddress address;
    std::string error;
    EXPECT_EQ(parse_ports_address(c.text, address, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(address.kind(), c.kind);
    }
  }
}

}  // namespace
}  // namespace tests
