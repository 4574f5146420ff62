#include "platform/host/ports/trace_ports.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/ports/backend_table.h"
#include "platform/host/ports/remote_protocol.h"

namespace platform::host {
namespace {

// Written out once this much is waiting.
constexpr size_t kBlock = 64 * 1024;

class TracePorts final : public PortBackend {
 public:
  TracePorts(std::string name, std::string file, int fd, std::unique_ptr<PortBackend> inner)
      : name_(std::move(name)),
        file_(std::move(file)),
        fd_(fd),
        inner_(std::move(inner)),
        clock_(*this) {}

  ~TracePorts() override {
    std::string error;
    finish(error);  // the platform finished first and told any failure
    if (fd_ >= 0) ::close(fd_);
  }

  uint8_t read(uint16_t port) override {
    const uint8_t value = inner_->read(port);
    char line[24];
    std::snprintf(line, sizeof line, "R %04x = %02x\n", port, value);
    add(line);
    return value;
  }

  void write(uint16_t port, uint8_t value) override {
    inner_->write(port, value);
    append_write(out_, port, value);
    written();
  }

  bool power_off(std::string& error) override {
    append_power_off(out_);
    written();
    return inner_->power_off(error);
  }

  ec::Clock& clock() override { return clock_; }

  bool finish(std::string& error) override {
    if (finished_) return true;
    finished_ = true;
    const bool inner_ok = inner_->finish(error);
    write_out();
    if (!inner_ok) return false;
    if (!write_error_.empty()) {
      error = name_ + ": cannot write the trace to " + file_ + ": " + write_error_;
      return false;
    }
    return true;
  }

  const char* interrupt_note() const override { return inner_->interrupt_note(); }
  bool drives_real_ec() const override { return inner_->drives_real_ec(); }
  const std::string& name() const override { return name_; }

 private:
  class TraceClock final : public ec::Clock {
   public:
    explicit TraceClock(TracePorts& ports) : ports_(ports) {}
    void pause_us(uint32_t microseconds) override {
      ports_.inner_->clock().pause_us(microseconds);
      append_pause(ports_.out_, microseconds);
      ports_.written();
    }
    uint64_t now_us() override { return ports_.inner_->clock().now_us(); }

   private:
    TracePorts& ports_;
  };

  void add(const char* line) {
    out_ += line;
    written();
  }
  void written() {
    if (out_.size() >= kBlock) write_out();
  }
  // The first failure is kept for the finish; later blocks are dropped.
  void write_out() {
    size_t done = 0;
    while (write_error_.empty() && done < out_.size()) {
      const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        write_error_ = strerror(errno);
      }
    }
    out_.clear();
  }

  std::string name_;
  std::string file_;
  int fd_;
  std::unique_ptr<PortBackend> inner_;
  TraceClock clock_;
  std::string out_;
  std::string write_error_;
  bool finished_ = false;
};

}  // namespace

bool parse_trace_address(std::string_view argument, PortsAddress& out, std::string& reason,
                         const AddressRules& rules) {
  const size_t colon = argument.find(':');
  if (colon == std::string_view::npos) {
    reason = "expected trace:FILE:ADDRESS";
    return false;
  }
  if (colon == 0) {
    reason = "the trace file is empty";
    return false;
  }
  if (rules.wrapped >= kMaxWrappers) {
    reason = "wrappers nest at most " + std::to_string(kMaxWrappers) + " deep";
    return false;
  }
  AddressRules inner_rules = rules;
  ++inner_rules.wrapped;
  auto inner = std::make_shared<PortsAddress>();
  if (!parse_inner_address(argument.substr(colon + 1), *inner, reason, inner_rules)) return false;
  out.path = std::string(argument.substr(0, colon));
  out.inner = std::move(inner);
  return true;
}

std::unique_ptr<PortBackend> open_trace_ports(const PortsAddress& address, std::string& error) {
  const int fd = ::open(address.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = address.text + ": cannot open the trace file " + address.path + ": " + strerror(errno);
    return nullptr;
  }
  std::unique_ptr<PortBackend> inner = open_ports_backend(*address.inner, error);
  if (!inner) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TracePorts>(address.text, address.path, fd, std::move(inner));
}

}  // namespace platform::host
