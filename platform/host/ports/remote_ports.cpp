#include "platform/host/ports/remote_ports.h"

#include <errno.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/host/console/stop_line.h"
#include "platform/host/ports/exit_guard.h"
#include "platform/host/ports/program_run.h"
#include "remote/remote_protocol.h"

namespace platform::host {

using namespace remote;

namespace {

// Flush once this much is waiting even if no read comes.
constexpr size_t kFlushThreshold = 64 * 1024;

}  // namespace

bool RemotePorts::timeout_from_env(int& timeout_ms, std::string& error) {
  const char* value = std::getenv("EC_PORTS_TIMEOUT");
  timeout_ms = kDefaultTimeoutS * 1000;
  if (value == nullptr || value[0] == '\0') return true;
  const std::string text = value;
  long seconds = 0;
  // Digits only, so signs and spaces are refused, and at most five of them, so stol can neither
  // throw nor overflow.
  bool ok = text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
  if (ok) seconds = std::stol(text);
  if (!ok || seconds < 1 || seconds > kMaxTimeoutS) {
    error = "EC_PORTS_TIMEOUT must be a whole number of seconds from 1 to " +
            std::to_string(kMaxTimeoutS) + ", not \"" + quote_line(text) + "\"";
    return false;
  }
  timeout_ms = static_cast<int>(seconds * 1000);
  return true;
}

std::unique_ptr<RemotePorts> RemotePorts::connect(const PortsAddress& address, std::string& error) {
  int timeout_ms = 0;
  if (!timeout_from_env(timeout_ms, error)) return nullptr;
  return connect(address, error, timeout_ms);
}

std::unique_ptr<RemotePorts> RemotePorts::connect(const PortsAddress& address, std::string& error,
                                                  int timeout_ms) {
  UniqueFd fd = connect_to(address, error, timeout_ms);
  if (!fd.valid()) {
    error = address.text + ": " + error;
    return nullptr;
  }
  return std::unique_ptr<RemotePorts>(new RemotePorts(address, std::move(fd), timeout_ms));
}

bool parse_unix_ports(std::string_view path, PortsAddress& out, std::string& reason,
                      const AddressRules&) {
  return parse_unix_address(path, out, reason);
}

bool parse_tcp_ports(std::string_view rest, PortsAddress& out, std::string& reason,
                     const AddressRules& rules) {
  return parse_tcp_address(rest, out, reason, rules.allow_port_zero);
}

std::unique_ptr<PortBackend> open_remote_ports(const PortsAddress& address, std::string& error) {
  return RemotePorts::connect(address, error);
}

RemotePorts::RemotePorts(const PortsAddress& address, UniqueFd fd, int timeout_ms)
    : name_(address.text),
      fd_(std::move(fd)),
      reader_(fd_.get(), MAX_LINE),
      clock_(*this),
      timeout_ms_(timeout_ms) {
  out_.reserve(kFlushThreshold + 64);
  if (address.socket == SocketFamily::unix_path) link_ = SharedLink::create();
}

// Let go unfinished (never by the platform, which finishes first): the
// session is closed here.
RemotePorts::~RemotePorts() {
  std::string error;
  if (!finish(error)) fail_backend(error);
}

void RemotePorts::fail(const std::string& message) {
  finished_ = true;
  fd_.reset();
  fail_backend(name_ + ": " + message);
}

void RemotePorts::lost(const std::string& what) {
  fail("connection to the port server lost: " + what);
}

std::string RemotePorts::waited() const {
  // Rounded up to whole seconds: 1500 ms is reported as "2 s", and 1 ms as "1 s" rather than "0
  // s".
  return std::to_string((timeout_ms_ + 999) / 1000) + " s";
}

std::string RemotePorts::explain_lost(const std::string& what) {
  // A server that ended the session said why before it closed: that line
  // may still be waiting behind the failed write.
  std::string pending;
  char chunk[512];
  ssize_t n;
  // MSG_DONTWAIT takes only what has already arrived, so explaining a failure never blocks. The
  // size test stops the loop once 4096 bytes are held.
  while (pending.size() < 4096 && (n = recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
    pending.append(chunk, static_cast<size_t>(n));
  }
  size_t start = 0;
  while (start < pending.size()) {
    size_t newline = pending.find('\n', start);
    // A last piece without a newline is an incomplete line and is not interpreted.
    if (newline == std::string::npos) break;
    std::string_view text;
    if (parse_end(std::string_view(pending).substr(start, newline - start), text)) {
      return "the port server ended the session: " + quote_line(text);
    }
    start = newline + 1;
  }
  return "connection to the port server lost: " + what;
}

void RemotePorts::link_failed(SharedLink::Wait why) {
  if (why == SharedLink::Wait::timeout) fail("the port server did not answer within " + waited());
  std::string_view line;
  std::string message;
  std::string_view text;
  if (next_line(line, message) == LineReader::Result::line) {
    if (parse_end(line, text)) fail("the port server ended the session: " + quote_line(text));
    lost("the port server sent data nobody asked for");
  }
  fail(message);
}

// A buffer larger than the memory's room goes in pieces of whole lines.
SharedLink::Wait RemotePorts::exchange_all(std::string& answers) {
  answers.clear();
  std::string_view rest = out_;
  while (!rest.empty()) {
    size_t piece = rest.size();
    if (piece > SharedLink::kRequestRoom) {
      const size_t end = rest.rfind('\n', SharedLink::kRequestRoom - 1);
      piece = end == std::string_view::npos ? SharedLink::kRequestRoom : end + 1;
    }
    const bool whole = piece == rest.size() && answers.empty();
    const SharedLink::Wait result =
        link_->exchange(rest.substr(0, piece), whole ? answers : got_, fd_.get(), timeout_ms_);
    if (result != SharedLink::Wait::done) return result;
    if (!whole) answers += got_;
    rest.remove_prefix(piece);
  }
  out_.clear();
  return SharedLink::Wait::done;
}

void RemotePorts::exchange(std::string& answers) {
  const SharedLink::Wait result = exchange_all(answers);
  if (result != SharedLink::Wait::done) link_failed(result);
}

void RemotePorts::flush() {
  if (out_.empty()) return;
  if (shared_) {
    std::string answers;
    exchange(answers);
    return;
  }
  std::string error;
  const bool offer = link_ && !offered_;
  offered_ = offered_ || offer;
  switch (offer ? send_with_fd(fd_.get(), out_.data(), out_.size(), link_->fd(), error)
                : send_all(fd_.get(), out_.data(), out_.size(), error)) {
    case SendResult::sent:
      break;
    case SendResult::stalled:
      fail("the port server did not take the program's requests within " + waited());
    case SendResult::failed:
      fail(explain_lost(error));
  }
  out_.clear();
}

// Waits for one line from the server. For any result other than a line, `message` holds the text
// to report; the caller decides whether that is fatal.
LineReader::Result RemotePorts::next_line(std::string_view& line, std::string& message) {
  std::string error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
  for (;;) {
    const LineReader::Result result = reader_.next(line, error);
    switch (result) {
      case LineReader::Result::line:
        break;
      case LineReader::Result::timeout:
        // A timeout from the reader ends the wait only after the full deadline has passed. With
        // timeout_ms_ at 0 there is no deadline and the wait goes on until the server sends or
        // closes.
        if (timeout_ms_ == 0 || std::chrono::steady_clock::now() < deadline) continue;
        message = "the port server did not answer within " + waited();
        break;
      case LineReader::Result::end:
        message = "connection to the port server lost: the server closed the connection";
        break;
      case LineReader::Result::truncated:
        message =
            "connection to the port server lost: the server closed the connection in the middle "
            "of an answer";
        break;
      case LineReader::Result::too_long:
        message = "connection to the port server lost: the server sent an over-long line";
        break;
      case LineReader::Result::error:
        message = "connection to the port server lost: " + error;
        break;
    }
    return result;
  }
}

uint8_t RemotePorts::read(uint16_t port) {
  if (finished_) lost("read after the session ended");
  append_read(out_, port);
  if (shared_) {
    std::string& answers = answers_;
    exchange(answers);
    if (answers.empty() || answers.back() != '\n') {
      // The server stopped before it answered: its reason is on the socket.
      link_failed(SharedLink::Wait::peer_gone);
    }
    answers.pop_back();
    return parse_read_answer(answers, port);
  }
  flush();
  std::string_view line;
  std::string message;
  if (next_line(line, message) != LineReader::Result::line) fail(message);
  // A server that takes the offered memory says so with its first answer:
  // from the next request on, the lines go through it.
  if (offered_ && !shared_ && reader_.needs_input() && reader_.take_fd().valid()) shared_ = true;
  return parse_read_answer(line, port);
}

uint8_t RemotePorts::parse_read_answer(std::string_view line, uint16_t port) {
  std::string_view text;
  if (parse_end(line, text)) {
    fail("the port server ended the session: " + quote_line(text));
  }
  uint8_t value = 0;
  std::string reason;
  if (!parse_answer(line, value, reason)) {
    lost("bad answer \"" + quote_line(line) + "\" to a read of port " + std::to_string(port) +
         ": " + reason);
  }
  return value;
}

// Returns before the server has seen the write; a lost connection shows up at a later flush or at
// the finish.
void RemotePorts::write(uint16_t port, uint8_t value) {
  if (finished_) lost("write after the session ended");
  append_write(out_, port, value);
  if (out_.size() >= kFlushThreshold) flush();
}

void RemotePorts::pause(uint32_t microseconds) {
  if (finished_) lost("pause after the session ended");
  append_pause(out_, microseconds);
  if (out_.size() >= kFlushThreshold) flush();
}

bool RemotePorts::power_off(std::string&) {
  if (finished_) lost("power-off after the session ended");
  append_power_off(out_);
  flush();
  return true;
}

// Last, after every access: a server that does not know I lines has played
// the whole session before it meets one.
void RemotePorts::tell_who_ran() {
  const ProgramRun run = this_program();
  append_info(out_, kInfoProgram, run.program);
  for (const std::string& argument : run.arguments) append_info(out_, kInfoArgument, argument);
  int status = 0;
  if (noted_exit_status(status)) append_info(out_, kInfoExit, std::to_string(status));
  const std::string stop = stop_line();
  if (!stop.empty()) append_info(out_, kInfoStop, stop);
}

bool RemotePorts::finish(std::string& error) {
  if (finished_) return true;
  finished_ = true;
  tell_who_ran();
  std::string io_error;
  if (shared_ && !out_.empty()) {
    std::string answers;
    const SharedLink::Wait result = exchange_all(answers);
    out_.clear();
    if (result == SharedLink::Wait::timeout) {
      error = name_ + ": the port server did not take the program's requests within " + waited();
      fd_.reset();
      return false;
    }
    // peer_gone: the socket tells below.
  }
  if (!out_.empty()) {
    switch (send_all(fd_.get(), out_.data(), out_.size(), io_error)) {
      case SendResult::sent:
        break;
      case SendResult::stalled:
        error = name_ + ": the port server did not take the program's requests within " + waited();
        fd_.reset();
        return false;
      case SendResult::failed:
        error = name_ + ": " + explain_lost(io_error);
        fd_.reset();
        return false;
    }
  }
  out_.clear();
  // Tell the server we are done and wait until it closes: it saves the
  // machine first, so once we return the machine on disk is up to date.
  shutdown(fd_.get(), SHUT_WR);
  std::string_view line;
  std::string message;
  std::string_view text;
  switch (next_line(line, message)) {
    case LineReader::Result::end:
      fd_.reset();
      return true;  // the close this side waited for
    case LineReader::Result::line:
      message = parse_end(line, text) ? "the port server ended the session: " + quote_line(text)
                                      : std::string("the port server sent data nobody asked for");
      break;
    case LineReader::Result::timeout:
      message = "the port server did not end the session within " + waited();
      break;
    default:
      break;
  }
  fd_.reset();
  error = name_ + ": " + message;
  return false;
}

// The pause is queued for the server and also slept here. 2500000 microseconds become 2 s and
// 500000000 ns, which keeps tv_nsec below one second as nanosleep requires.
void RemotePorts::RealClock::pause_us(uint32_t microseconds) {
  ports_.pause(microseconds);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(microseconds / 1000000u);
  ts.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000L;
  // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the next
  // round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint64_t RemotePorts::RealClock::now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace platform::host
