#pragma once
// Stream sockets for the remote port protocol: connecting, listening, whole
// writes and a line reader with a bounded line length.
#include <stddef.h>

#include <functional>
#include <string>
#include <string_view>

#include "remote/remote_protocol.h"
#include "remote/socket_address.h"

namespace remote {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Connects to a unix or tcp address; on failure `error` says why. With a
// time limit the socket keeps it (set_io_timeout), the connect included.
UniqueFd connect_to(const SocketAddress& address, std::string& error, int timeout_ms = 0);

struct ListenOptions {
  // Without it a tcp listener must be on a loopback address.
  bool allow_remote = false;
};

// Listens on a unix or tcp address (backlog of one: one client at a time).
// `bound` receives the address really bound (the port chosen for tcp port 0).
// A unix socket path that exists is reused only if it is a socket nobody
// listens on.
UniqueFd listen_on(const SocketAddress& address, const ListenOptions& options, std::string& bound,
                   std::string& error);

// Gives every blocking receive and send on `fd` (and a connect made after
// it) a time limit: the call returns EAGAIN after `timeout_ms` without
// progress, so no wait on a peer is ever unbounded.
[[nodiscard]] bool set_io_timeout(int fd, int timeout_ms);

enum class SendResult { sent, stalled, failed };

// Writes everything; `failed` with `error` when the peer is gone. Never
// raises SIGPIPE. On a socket with an I/O time limit, each slice without
// progress calls `keep_waiting`: false from it (or no callback) ends the
// write as `stalled`.
[[nodiscard]] SendResult send_all(int fd, const char* data, size_t length, std::string& error,
                                  const std::function<bool()>& keep_waiting = {});

// send_all without a time limit: false with `error` when the peer is gone.
[[nodiscard]] bool write_all(int fd, const char* data, size_t length, std::string& error);

// Waits up to timeout_ms for `fd` to become readable; false on timeout.
[[nodiscard]] bool wait_readable(int fd, int timeout_ms);

// Splits a byte stream into lines.
class LineReader {
 public:
  // `timeout`: a receive time limit (set_io_timeout) ran out, or a signal
  // arrived, before a whole line came; calling next() again goes on waiting.
  enum class Result { line, end, truncated, too_long, error, timeout };

  LineReader(int fd, size_t max_line) : fd_(fd), lines_(max_line) {}

  // The next line without its '\n'. The view stays valid until the next call.
  // `end`: the peer closed the stream between lines; `truncated`: it closed
  // in the middle of a line; `error`: see `error`.
  Result next(std::string_view& line, std::string& error);

  // True when next() would have to wait for the peer.
  bool needs_input() const { return lines_.needs_input(); }

  // What next() returned with too_long or truncated, for messages.
  std::string_view pending() const { return lines_.pending(); }

  // A file descriptor the peer passed with its bytes (SCM_RIGHTS), if any
  // came since the last call; the later one wins.
  UniqueFd take_fd() { return std::move(received_); }

 private:
  int fd_;
  LineSplitter lines_;
  UniqueFd received_;
};

}  // namespace remote
