#include "platform/host/ports/remote_ports.h"

#include <errno.h>
#include <sys/socket.h>
#include <time.h>

#include <cstdio>

#include "platform/host/ports/exit_guard.h"
#include "platform/host/ports/remote_protocol.h"

namespace host {
namespace {

// Flush once this much is waiting even if no read comes.
constexpr size_t kFlushThreshold = 64 * 1024;

}  // namespace

std::unique_ptr<RemotePorts> RemotePorts::connect(const PortsAddress& address, std::string& error) {
  UniqueFd fd = connect_to(address, error);
  if (!fd.valid()) {
    error = address.text + ": " + error;
    return nullptr;
  }
  std::unique_ptr<RemotePorts> ports(new RemotePorts(address, std::move(fd)));
  finish_at_exit(ports.get());
  return ports;
}

RemotePorts::RemotePorts(const PortsAddress& address, UniqueFd fd)
    : name_(address.text), fd_(std::move(fd)), reader_(fd_.get(), remote::MAX_LINE), clock_(*this) {
  out_.reserve(kFlushThreshold + 64);
}

RemotePorts::~RemotePorts() {
  forget_at_exit(this);
  std::string error;
  if (!finish(error)) fail_backend(error);
}

void RemotePorts::lost(const std::string& what) {
  finished_ = true;
  forget_at_exit(this);
  fd_.reset();
  fail_backend(name_ + ": connection to the port server lost: " + what);
}

void RemotePorts::flush() {
  if (out_.empty()) return;
  std::string error;
  if (!write_all(fd_.get(), out_.data(), out_.size(), error)) lost(error);
  out_.clear();
}

uint8_t RemotePorts::read(uint16_t port) {
  if (finished_) lost("read after the session ended");
  remote::append_read(out_, port);
  flush();
  std::string_view line;
  std::string error;
  switch (reader_.next(line, error)) {
    case LineReader::Result::line:
      break;
    case LineReader::Result::end:
      lost("the server closed the connection");
    case LineReader::Result::truncated:
      lost("the server closed the connection in the middle of an answer");
    case LineReader::Result::too_long:
      lost("the server sent an over-long line");
    case LineReader::Result::error:
      lost(error);
  }
  uint8_t value = 0;
  std::string reason;
  if (!remote::parse_answer(line, value, reason)) {
    lost("bad answer \"" + remote::quote_line(line) + "\" to a read of port " +
         std::to_string(port) + ": " + reason);
  }
  return value;
}

void RemotePorts::write(uint16_t port, uint8_t value) {
  if (finished_) lost("write after the session ended");
  remote::append_write(out_, port, value);
  if (out_.size() >= kFlushThreshold) flush();
}

void RemotePorts::pause(uint32_t microseconds) {
  if (finished_) lost("pause after the session ended");
  remote::append_pause(out_, microseconds);
  if (out_.size() >= kFlushThreshold) flush();
}

void RemotePorts::power_off() {
  if (finished_) lost("power-off after the session ended");
  remote::append_power_off(out_);
  flush();
}

bool RemotePorts::finish(std::string& error) {
  if (finished_) return true;
  finished_ = true;
  forget_at_exit(this);
  std::string io_error;
  if (!out_.empty() && !write_all(fd_.get(), out_.data(), out_.size(), io_error)) {
    error = name_ + ": connection to the port server lost: " + io_error;
    fd_.reset();
    return false;
  }
  out_.clear();
  // Tell the server we are done and wait until it closes: it saves the
  // machine first, so once we return the machine on disk is up to date.
  shutdown(fd_.get(), SHUT_WR);
  for (;;) {
    if (!wait_readable(fd_.get(), kCloseTimeoutMs)) {
      error = name_ + ": the port server did not end the session within " +
              std::to_string(kCloseTimeoutMs / 1000) + " s";
      fd_.reset();
      return false;
    }
    char byte;
    ssize_t n = recv(fd_.get(), &byte, 1, 0);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = name_ + ": connection to the port server lost while ending the session";
      fd_.reset();
      return false;
    }
    error = name_ + ": the port server sent data nobody asked for";
    fd_.reset();
    return false;
  }
  fd_.reset();
  return true;
}

void RemotePorts::RealClock::pause_us(uint32_t microseconds) {
  ports_.pause(microseconds);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(microseconds / 1000000u);
  ts.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t RemotePorts::RealClock::now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace host
