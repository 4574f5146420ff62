#pragma once
// A served session's lines through memory both processes map, on one host:
// the client's batch of request lines (everything up to and including a
// read, as it would have flushed it on the socket) goes in, the server
// plays it and puts the answers back. The same lines as on the socket, in
// the same order; only the medium differs. Each side spins a little before
// it sleeps on a futex, so a round trip costs no system call while both
// run. The socket stays open beside it: for the end of the session, the
// server's end line, and to notice a peer that is gone.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>

#include "remote/socket_io.h"

namespace remote {

class SharedLink {
 public:
  // Room for one batch of requests (the client flushes at 64 KB) and for
  // its answers.
  static constexpr size_t kRequestRoom = 128 * 1024;
  static constexpr size_t kAnswerRoom = 64 * 1024;

  // The client's side: new memory (a memfd). Null where there is none.
  static std::unique_ptr<SharedLink> create();
  // The server's side: the memory a client passed; null unless it is a
  // memory of this link's size.
  static std::unique_ptr<SharedLink> attach(UniqueFd fd);
  ~SharedLink();
  SharedLink(const SharedLink&) = delete;
  SharedLink& operator=(const SharedLink&) = delete;

  int fd() const { return fd_.get(); }

  enum class Wait { done, timeout, peer_gone };

  // Client: hands `requests` (at most kRequestRoom bytes) to the server and
  // waits for its answers, at most `timeout_ms` (0: no limit); `peer_gone`
  // when the socket has something to say instead (an end line, a close).
  Wait exchange(std::string_view requests, std::string& answers, int socket, int timeout_ms);

  // Server: waits up to `slice_ms` for the next batch; `peer_gone` when the
  // socket shows the client's end (a close, or bytes it should not send).
  Wait next_batch(std::string_view& requests, int socket, int slice_ms);
  // Server: the answers to the batch (at most kAnswerRoom bytes).
  void answer(std::string_view answers);

 private:
  struct Shared;
  SharedLink(UniqueFd fd, Shared* shared) : fd_(std::move(fd)), shared_(shared) {}

  UniqueFd fd_;
  Shared* shared_;
  uint32_t seq_ = 0;  // the last batch sent (client) or taken (server)
  int spins_ = 2000;  // how long this side looks before it sleeps
};

// Sends `data` with `fd` passed alongside (SCM_RIGHTS) on a unix socket.
SendResult send_with_fd(int socket, const char* data, size_t length, int fd, std::string& error);

}  // namespace remote
