/*
 * Passes each call to an inner backend and gathers a text record of it in out_, which goes to the
 * file in blocks. Parsing peels one wrapper off the address, opening builds the chain from the
 * outside in, and finish() ends the inner session before the last block is written. A failed write
 * is remembered in write_error_ and reported only by finish().
 */
#include "platform/host/ports/wrapping_ports.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/ports/backend_table.h"
#include "sim/host/append_file.h"

namespace platform::host {
namespace {

// Written out once this much is waiting.
constexpr size_t kBlock = 64 * 1024;

}  // namespace

WrappingPorts::WrappingPorts(const PortsAddress& address, const char* record, int fd,
                             std::unique_ptr<PortBackend> inner)
    : name_(address.text),
      file_(address.path),
      record_(record),
      fd_(fd),
      inner_(std::move(inner)),
      clock_(*this) {}

WrappingPorts::~WrappingPorts() {
  std::string error;
  // Does nothing after an earlier finish; otherwise it still needs fd_ for the last block, so the
  // close comes after it.
  finish(error);  // the platform finished first and told any failure
  if (fd_ >= 0) ::close(fd_);
}

uint8_t WrappingPorts::read(uint16_t port) {
  const uint8_t value = inner_->read(port);
  note_read(out_, port, value);
  noted();
  return value;
}

void WrappingPorts::write(uint16_t port, uint8_t value) {
  inner_->write(port, value);
  note_write(out_, port, value);
  noted();
}

bool WrappingPorts::power_off(std::string& error) {
  // Noted ahead of the call, unlike the accesses, so the request is in the record even when the
  // inner backend fails it.
  note_power_off(out_);
  noted();
  return inner_->power_off(error);
}

void WrappingPorts::PassingClock::pause_us(uint32_t microseconds) {
  ports_.inner_->clock().pause_us(microseconds);
  ports_.note_pause(ports_.out_, microseconds);
  ports_.noted();
}

bool WrappingPorts::finish(std::string& error) {
  if (finished_) return true;
  finished_ = true;
  const bool inner_ok = inner_->finish(error);
  write_out();
  // The inner backend's error takes precedence; a record failure is told only when the inner
  // finish succeeded.
  if (!inner_ok) return false;
  if (!write_error_.empty()) {
    error = name_ + ": cannot write the " + record_ + " to " + file_ + ": " + write_error_;
    return false;
  }
  return true;
}

void WrappingPorts::noted() {
  if (out_.size() >= kBlock) write_out();
}

// The first failure is kept for the finish; later blocks are dropped.
void WrappingPorts::write_out() {
  size_t done = 0;
  while (write_error_.empty() && done < out_.size()) {
    // A write may take only part of the block, so done moves on by n and the rest is tried again;
    // an interrupted call is simply repeated.
    const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      write_error_ = strerror(errno);
    }
  }
  // Cleared after a failure too, so a dead file cannot make the buffer grow for the rest of the
  // run.
  out_.clear();
}

bool parse_wrapping_address(std::string_view argument, const char* name, const char* record,
                            PortsAddress& out, std::string& reason, const AddressRules& rules) {
  // The first colon ends FILE: "a:trace:b:sim:d" gives the path "a" and the inner address
  // "trace:b:sim:d".
  const size_t colon = argument.find(':');
  if (colon == std::string_view::npos) {
    reason = std::string("expected ") + name + ":FILE:ADDRESS";
    return false;
  }
  if (colon == 0) {
    reason = std::string("the ") + record + " file is empty";
    return false;
  }
  if (rules.wrapped >= kMaxWrappers) {
    reason = "wrappers nest at most " + std::to_string(kMaxWrappers) + " deep";
    return false;
  }
  // Counted on a copy, one deeper for the inner address; out is filled only once that address has
  // parsed.
  AddressRules inner_rules = rules;
  ++inner_rules.wrapped;
  auto inner = std::make_shared<PortsAddress>();
  if (!parse_inner_address(argument.substr(colon + 1), *inner, reason, inner_rules)) return false;
  out.path = std::string(argument.substr(0, colon));
  out.inner = std::move(inner);
  return true;
}

WrappedOpen open_wrapped(const PortsAddress& address, const char* record, std::string& error) {
  WrappedOpen opened;
  // Never waits: a FIFO or device under the name is refused before the
  // first access.
  std::string reason;
  const int fd = sim::open_for_append(address.path, 0644, reason);
  if (fd < 0) {
    error = address.text + ": cannot open the " + record + " file " + address.path + ": " + reason;
    return opened;
  }
  opened.inner = open_ports_backend(*address.inner, error);
  if (!opened.inner) {
    ::close(fd);
    return opened;
  }
  opened.fd = fd;
  return opened;
}

}  // namespace platform::host
