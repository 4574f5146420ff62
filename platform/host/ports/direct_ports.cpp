#include "platform/host/ports/direct_ports.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define EC_HAVE_IOPERM 1
#endif

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace platform::host {

const uint16_t kProgramPorts[] = {
    0x21,                        // interrupt mask
    0x2E,  0x2F,  0x4E,  0x4F,   // Super I/O configuration, both positions
    0x60,  0x64,                 // keyboard controller
    0x62,  0x66,  0x202, 0x206,  // EC channel, at home and moved
    0x300, 0x301, 0x302, 0x303,  // project identifier pair, auxiliary ports
    0};

namespace {

constexpr int kCapSysRawio = 17;

bool has_capability(int capability) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    unsigned long long mask = 0;
    std::istringstream(line.substr(7)) >> std::hex >> mask;
    return (mask >> capability) & 1u;
  }
  return false;
}

// "[none] integrity confidentiality": the word in brackets is in force.
std::string lockdown_mode() {
  std::ifstream in("/sys/kernel/security/lockdown");
  std::string text;
  std::getline(in, text);
  const size_t open = text.find('[');
  const size_t close = text.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  std::string mode = text.substr(open + 1, close - open - 1);
  return mode == "none" ? "" : mode;
}

class MonotonicClock final : public ec::Clock {
 public:
  void pause_us(uint32_t microseconds) override {
    timespec left{static_cast<time_t>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  uint64_t now_us() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000;
  }
};

// What both backends share: the clock, the refused power-off, and the hold
// of SIGINT, SIGTERM and SIGHUP while the EC is in flash mode (done by the platform).
class DirectBackend : public PortBackend {
 public:
  explicit DirectBackend(std::string name) : name_(std::move(name)) {}
  bool power_off(std::string&) override {
    // The programs power the machine off only after a passed flash; on a
    // real Linux host that is the user's to do, never this tool's.
    std::fprintf(stderr,
                 "%s: the program asked for a power-off; this tool never switches the host "
                 "off: shut the machine down yourself\n",
                 name_.c_str());
    return true;
  }
  ec::Clock& clock() override { return clock_; }
  bool finish(std::string&) override { return true; }
  bool drives_real_ec() const override { return true; }
  MachineFacts machine_facts() const override { return dmi_facts(); }
  const std::string& name() const override { return name_; }

 private:
  std::string name_;
  MonotonicClock clock_;
};

#ifdef EC_HAVE_IOPERM
class IoPorts final : public DirectBackend {
 public:
  IoPorts() : DirectBackend("io") {}
  bool grant(uint16_t port, std::string& error) {
    if (granted_.count(port)) return true;
    if (ioperm(port, 1, 1) != 0) {
      const int e = errno;
      char text[64];
      std::snprintf(text, sizeof text, "EC_PORTS=io: no access to port 0x%X: ", port);
      error = text + missing_privilege(e);
      return false;
    }
    granted_.insert(port);
    return true;
  }
  uint8_t read(uint16_t port) override {
    ensure(port);
    return inb(port);
  }
  void write(uint16_t port, uint8_t value) override {
    ensure(port);
    outb(value, port);
  }

 private:
  // A port beyond the fixed list (the BRAM base the chip reports) is
  // granted at its first use; a refusal then is fatal, never an access.
  void ensure(uint16_t port) {
    std::string error;
    if (grant(port, error)) return;
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(EXIT_PORTS_FAILED);
  }
  std::set<uint16_t> granted_;
};
#endif

class DevPort final : public DirectBackend {
 public:
  DevPort(int fd, std::string device)
      : DirectBackend("devport"), fd_(fd), device_(std::move(device)) {}
  ~DevPort() override { ::close(fd_); }
  uint8_t read(uint16_t port) override {
    uint8_t value = 0xFF;
    if (pread(fd_, &value, 1, port) != 1) fail("read", port);
    return value;
  }
  void write(uint16_t port, uint8_t value) override {
    if (pwrite(fd_, &value, 1, port) != 1) fail("write", port);
  }

 private:
  [[noreturn]] void fail(const char* what, uint16_t port) {
    std::fprintf(stderr, "EC_PORTS=devport: %s of port 0x%X through %s failed: %s\n", what, port,
                 device_.c_str(), strerror(errno));
    _exit(EXIT_PORTS_FAILED);
  }
  int fd_;
  std::string device_;
};

}  // namespace

bool parse_direct_address(std::string_view, PortsAddress&, std::string&, const AddressRules&) {
  return true;  // the name is the whole address
}

std::unique_ptr<PortBackend> open_io_backend(const PortsAddress&, std::string& error) {
  if (!port_privilege("io", error)) return nullptr;
  return open_io_ports(error);
}

std::unique_ptr<PortBackend> open_devport_backend(const PortsAddress&, std::string& error) {
  if (!port_privilege("devport", error)) return nullptr;
  return open_devport("/dev/port", error);
}

bool port_privilege(const char* backend, std::string& error) {
  if (geteuid() == 0 || has_capability(kCapSysRawio)) return true;
  error = std::string("EC_PORTS=") + backend +
          ": no access to the I/O ports: " + missing_privilege(EPERM);
  return false;
}

std::string missing_privilege(int error_number) {
  if (error_number == ENOSYS) {
    return "this kernel offers no ioperm (a container, or not an x86 kernel)";
  }
  if (error_number == EPERM || error_number == EACCES) {
    if (geteuid() != 0 && !has_capability(kCapSysRawio)) {
      return "run it as root or with CAP_SYS_RAWIO";
    }
    const std::string mode = lockdown_mode();
    if (!mode.empty()) {
      return "the kernel is locked down (" + mode + ") and refuses direct port access";
    }
    if (!has_capability(kCapSysRawio)) return "CAP_SYS_RAWIO is missing";
  }
  return strerror(error_number);
}

std::unique_ptr<PortBackend> open_io_ports(std::string& error) {
#ifdef EC_HAVE_IOPERM
  auto backend = std::make_unique<IoPorts>();
  for (const uint16_t* port = kProgramPorts; *port != 0; ++port) {
    if (!backend->grant(*port, error)) return nullptr;
  }
  return backend;
#else
  error = "EC_PORTS=io: x86 port instructions are not available on this machine";
  return nullptr;
#endif
}

std::unique_ptr<PortBackend> open_devport(const std::string& device, std::string& error) {
  const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    error = "EC_PORTS=devport: cannot open " + device + ": " +
            (e == ENOENT ? std::string("no such device (a kernel without /dev/port)")
                         : missing_privilege(e));
    return nullptr;
  }
  return std::make_unique<DevPort>(fd, device);
}

}  // namespace platform::host
