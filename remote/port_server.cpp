#include "remote/port_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "remote/peer_user.h"
#include "remote/remote_protocol.h"
#include "remote/shared_link.h"
#include "remote/socket_io.h"

namespace remote {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Every wait of the server is cut into slices this long; after each the stop
// flag, the idle limit and the listen queue are looked at.
constexpr int kSliceMs = 50;
// A refused client gets this long to read why before its socket is closed.
constexpr auto kRefusedLinger = std::chrono::seconds(2);
constexpr size_t kMaxRefused = 16;
constexpr const char* kUnsavedLine = "unsaved: the machine could not be saved";

bool stopping(const ServeOptions& options) {
  return options.stop != nullptr && *options.stop != 0;
}

void say(const ServeOptions& options, const std::string& line) {
  if (options.report) {
    options.report(line);
  } else {
    std::fprintf(stderr, "ecsim: %s\n", line.c_str());
  }
}

// Who is at the other end: on a unix socket the program and its process
// (from the kernel's peer credentials), on tcp the address and port.
std::string peer_name(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.pid > 0) {
    std::string name;
    // Built by appending: GCC 12 at -O3 warns falsely on "..." + to_string.
    std::string path = "/proc/";
    path += std::to_string(cred.pid);
    path += "/comm";
    if (FILE* comm = std::fopen(path.c_str(), "r")) {
      char buffer[64] = {};
      if (std::fgets(buffer, sizeof buffer, comm)) name = buffer;
      std::fclose(comm);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    std::string text = name.empty() ? std::string("a client") : name;
    text += " (pid ";
    text += std::to_string(cred.pid);
    text += ")";
    return text;
  }
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  char host[INET6_ADDRSTRLEN] = {};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    if (address.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
      inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
      std::string text = host;
      text += ":";
      text += std::to_string(ntohs(in->sin_port));
      return text;
    }
    if (address.ss_family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
      inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
      std::string text = "[";
      text += host;
      text += "]:";
      text += std::to_string(ntohs(in->sin6_port));
      return text;
    }
  }
  return "a client";
}

enum class SessionEnd { clean, malformed, stopped, idle, io_error };

// A client turned away: it has its "E busy" line and the server's side is
// shut for writing; what it still sends is read and dropped until it closes
// (closing with its bytes unread could reset the connection before the
// client read the line), for a short while at most.
struct Refused {
  UniqueFd fd;
  SteadyClock::time_point until;
};

class Server {
 public:
  Server(ServeTarget& target, const ServeOptions& options, int listener, std::string bound)
      : target_(target), options_(options), listener_(listener), bound_(std::move(bound)) {}

  // Plays one client's lines on the target until it ends, is dropped or
  // the server is stopped. Owed answers are sent before the session ends.
  SessionEnd run_session(int fd);
  // Whether the last client sent a line: only then is it a session (a
  // probe that connects and leaves is none, and nothing is saved for it).
  bool begun() const { return begun_; }
  // The session in progress (its number and client) with the target's counts.
  SessionProgress progress() const;
  void begin_progress(const std::string& client) {
    ++session_;
    client_ = client;
    begun_ = false;
  }

  // Accepts whoever waits in the listen queue and tells them the machine is
  // busy; reads and drops what refused clients still send.
  void turn_away_waiting();
  void tend_refused();
  bool any_refused() const { return !refused_.empty(); }
  // Tells the client `reason` as its end line and lets it go (as a busy one).
  void turn_away(UniqueFd fd, const std::string& reason);

  // The server's last line to a client: "E text".
  void send_end_line(int fd, const std::string& text);

 private:
  SessionEnd play_lines(int fd, std::string& answers);
  // After the client's memory was taken: the same lines through it.
  SessionEnd play_shared(int fd, SharedLink& link, uint64_t line_number);
  // One line: false (said why) when it is malformed and the session ends.
  bool play_line(std::string_view line, uint64_t line_number, std::string& answers);
  // One slice of a wait passed: false with `end` when the session must stop.
  bool keep_waiting(SteadyClock::time_point since, const char* what, SessionEnd& end);

  ServeTarget& target_;
  const ServeOptions& options_;
  int listener_;
  std::string bound_;
  bool begun_ = false;
  std::vector<Refused> refused_;
  SteadyClock::time_point next_look_ = SteadyClock::now();
  uint64_t session_ = 0;
  std::string client_;
};

SessionProgress Server::progress() const {
  // Before its first line a client has no session on the target yet.
  SessionProgress p = begun_ ? target_.progress() : SessionProgress{};
  p.number = session_;
  p.client = client_;
  return p;
}

void Server::turn_away_waiting() {
  for (;;) {
    UniqueFd fd(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) break;
    turn_away(std::move(fd), "busy: another client is using the machine");
    say(options_, "turned a second client away: the machine is busy");
  }
  tend_refused();
}

void Server::turn_away(UniqueFd fd, const std::string& reason) {
  std::string line;
  append_end(line, reason);
  // A fresh socket's buffer always has room for one line.
  (void)send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd.get(), SHUT_WR);
  if (refused_.size() < kMaxRefused) {
    refused_.push_back(Refused{std::move(fd), SteadyClock::now() + kRefusedLinger});
  }
}

void Server::tend_refused() {
  const auto now = SteadyClock::now();
  for (size_t i = 0; i < refused_.size();) {
    char scratch[4096];
    ssize_t n;
    do {
      n = recv(refused_[i].fd.get(), scratch, sizeof scratch, MSG_DONTWAIT);
    } while (n > 0);
    const bool waiting = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    if (waiting && now < refused_[i].until) {
      ++i;
    } else {
      refused_.erase(refused_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

bool Server::keep_waiting(SteadyClock::time_point since, const char* what, SessionEnd& end) {
  if (stopping(options_)) {
    end = SessionEnd::stopped;
    return false;
  }
  turn_away_waiting();
  next_look_ = SteadyClock::now() + std::chrono::milliseconds(kSliceMs);
  if (SteadyClock::now() - since >= std::chrono::seconds(options_.idle_timeout_s)) {
    say(options_, std::string("the client ") + what + " for " +
                      std::to_string(options_.idle_timeout_s) + " s; dropping it");
    end = SessionEnd::idle;
    return false;
  }
  return true;
}

void Server::send_end_line(int fd, const std::string& text) {
  std::string line;
  append_end(line, text);
  std::string ignored;
  // One slice at most; a client that has gone has no one to tell.
  (void)send_all(fd, line.data(), line.size(), ignored);
}

// Answers are collected and sent whenever the server is about to wait for
// more input: the client flushes before it waits, so it never waits for an
// answer still held here. One receive takes whatever has arrived, so a run
// of buffered writes costs one system call.
SessionEnd Server::play_lines(int fd, std::string& answers) {
  LineReader reader(fd, MAX_LINE);
  std::string error;
  uint64_t line_number = 0;
  SessionEnd end = SessionEnd::clean;
  auto last_heard = SteadyClock::now();
  std::unique_ptr<SharedLink> link;
  for (;;) {
    if (reader.needs_input()) {
      if (stopping(options_)) return SessionEnd::stopped;
      if (!answers.empty() && link) {
        // Taken: the answers carry a token, and the client's next lines
        // come through the memory (it waits for these answers, so nothing
        // of its is on the way).
        if (send_with_fd(fd, answers.data(), answers.size(), link->fd(), error) !=
            SendResult::sent) {
          say(options_, "client connection lost: " + error);
          return SessionEnd::io_error;
        }
        answers.clear();
        return play_shared(fd, *link, line_number);
      }
      if (!answers.empty()) {
        const auto since = SteadyClock::now();
        auto go_on = [&] { return keep_waiting(since, "took no answers", end); };
        switch (send_all(fd, answers.data(), answers.size(), error, go_on)) {
          case SendResult::sent:
            break;
          case SendResult::stalled:
            return end;
          case SendResult::failed:
            say(options_, "client connection lost: " + error);
            return SessionEnd::io_error;
        }
        answers.clear();
      }
      const auto now = SteadyClock::now();
      if (now >= next_look_) {
        turn_away_waiting();
        next_look_ = now + std::chrono::milliseconds(kSliceMs);
      }
      if (options_.on_progress) options_.on_progress(progress());
    }
    std::string_view line;
    switch (reader.next(line, error)) {
      case LineReader::Result::line:
        break;
      case LineReader::Result::timeout:
        if (!keep_waiting(last_heard, "sent nothing", end)) return end;
        continue;
      case LineReader::Result::end:
        return SessionEnd::clean;
      case LineReader::Result::truncated:
        say(options_, "the client closed the connection in the middle of line " +
                          std::to_string(line_number + 1) + " \"" + quote_line(reader.pending()) +
                          "\"; it was not played");
        return SessionEnd::malformed;
      case LineReader::Result::too_long:
        say(options_, "line " + std::to_string(line_number + 1) +
                          " from the client is longer than " + std::to_string(MAX_LINE) +
                          " characters; dropping the connection");
        return SessionEnd::malformed;
      case LineReader::Result::error:
        say(options_, "client connection lost: " + error);
        return SessionEnd::io_error;
    }
    if (reader.needs_input()) last_heard = SteadyClock::now();
    if (!begun_) {
      target_.begin_session(bound_);
      begun_ = true;
    }
    ++line_number;
    // A client on a unix socket may pass memory with its lines (SCM_RIGHTS).
    if (!link) {
      UniqueFd passed = reader.take_fd();
      if (passed.valid()) link = SharedLink::attach(std::move(passed));
    }
    if (!play_line(line, line_number, answers)) return SessionEnd::malformed;
  }
}

bool Server::play_line(std::string_view line, uint64_t line_number, std::string& answers) {
  Request request;
  std::string reason;
  if (!parse_request(line, request, reason)) {
    say(options_, "line " + std::to_string(line_number) + " from the client is malformed (" +
                      reason + "): \"" + quote_line(line) + "\"; dropping the connection");
    return false;
  }
  switch (request.kind) {
    case RequestKind::read:
      append_answer(answers, target_.ports().read(request.port));
      break;
    case RequestKind::write:
      target_.ports().write(request.port, request.value);
      break;
    case RequestKind::pause:
      target_.clock().pause_us(request.micros);
      break;
    case RequestKind::power_off:
      target_.power_off();
      break;
    case RequestKind::info:
      target_.tell(request.key, request.text);
      break;
  }
  return true;
}

// Each batch is what the client would have flushed on the socket, played
// line by line as there; its answers go back whole (none for a batch
// without a read: the client waits for them all the same).
SessionEnd Server::play_shared(int fd, SharedLink& link, uint64_t line_number) {
  SessionEnd end = SessionEnd::clean;
  auto last_heard = SteadyClock::now();
  std::string answers;
  uint32_t batches = 0;
  bool heard = false;  // a batch came since last_heard was set
  for (;;) {
    if (stopping(options_)) return SessionEnd::stopped;
    std::string_view batch;
    switch (link.next_batch(batch, fd, kSliceMs)) {
      case SharedLink::Wait::done:
        break;
      case SharedLink::Wait::timeout:
        // A batch came since the last look: the client was heard within
        // this slice.
        if (heard) last_heard = SteadyClock::now() - std::chrono::milliseconds(kSliceMs);
        heard = false;
        if (!keep_waiting(last_heard, "sent nothing", end)) return end;
        continue;
      case SharedLink::Wait::peer_gone: {
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return SessionEnd::clean;
        if (n > 0) {
          say(options_,
              "the client sent on the socket after its lines moved to shared memory; "
              "dropping the connection");
          return SessionEnd::malformed;
        }
        say(options_, "client connection lost: " + std::string(std::strerror(errno)));
        return SessionEnd::io_error;
      }
    }
    // The clock is read every 256 batches: a round trip costs less than
    // two readings of it.
    const bool look = (++batches & 0xFF) == 0;
    heard = true;
    // The batch's lines in place: no copy on the way of a round trip.
    while (!batch.empty()) {
      const size_t newline = batch.find('\n');
      if ((newline == std::string_view::npos ? batch.size() : newline) > MAX_LINE) {
        say(options_, "line " + std::to_string(line_number + 1) +
                          " from the client is longer than " + std::to_string(MAX_LINE) +
                          " characters; dropping the connection");
        return SessionEnd::malformed;
      }
      if (newline == std::string_view::npos) {
        say(options_, "line " + std::to_string(line_number + 1) +
                          " from the client is unfinished \"" + quote_line(batch) +
                          "\"; it was not played");
        return SessionEnd::malformed;
      }
      ++line_number;
      if (!play_line(batch.substr(0, newline), line_number, answers)) {
        return SessionEnd::malformed;
      }
      batch.remove_prefix(newline + 1);
    }
    if (answers.size() > SharedLink::kAnswerRoom) {
      say(options_, "the client asked for more reads in one batch than their answers fit (" +
                        std::to_string(SharedLink::kAnswerRoom) +
                        " bytes); dropping the connection");
      return SessionEnd::malformed;
    }
    link.answer(answers);
    answers.clear();
    if (look && SteadyClock::now() >= next_look_) {
      turn_away_waiting();
      next_look_ = SteadyClock::now() + std::chrono::milliseconds(kSliceMs);
    }
  }
}

SessionEnd Server::run_session(int fd) {
  begun_ = false;
  // setsockopt on an accepted socket does not fail in practice; were it to,
  // the session's reads would wait without a limit.
  (void)set_io_timeout(fd, kSliceMs);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly on unix
  std::string answers;
  SessionEnd end = play_lines(fd, answers);
  // Reads played before the session ended still get their answers; a
  // client that takes none gets one slice to do so.
  if (!answers.empty() && end != SessionEnd::io_error && end != SessionEnd::idle) {
    std::string ignored;
    (void)send_all(fd, answers.data(), answers.size(), ignored);  // the session ends either way
  }
  // A client that is still there is told why its session ends.
  if (end == SessionEnd::stopped) send_end_line(fd, "stopped: the port server is shutting down");
  if (end == SessionEnd::idle) send_end_line(fd, "idle: the session was dropped");
  return end;
}

}  // namespace

int serve(ServeTarget& target, const SocketAddress& address, const ServeOptions& options,
          std::string& error) {
  std::string bound;
  UniqueFd listener = listen_on(address, {options.allow_remote}, bound, error);
  if (!listener.valid()) return 2;
  // Accepting never blocks: a client that left the queue is no reason to wait.
  fcntl(listener.get(), F_SETFL, fcntl(listener.get(), F_GETFL) | O_NONBLOCK);
  if (options.on_listening) options.on_listening(bound);

  Server server(target, options, listener.get(), bound);
  int status = 0;
  for (;;) {
    if (stopping(options)) break;
    server.tend_refused();
    if (!wait_readable(listener.get(), kSliceMs)) continue;
    UniqueFd client(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) continue;
    uid_t uid = 0;
    if (options.only_user >= 0 &&
        (!peer_user(client.get(), uid) || static_cast<int64_t>(uid) != options.only_user)) {
      server.turn_away(std::move(client), "refused: only programs of user " +
                                              std::to_string(options.only_user) +
                                              " may use this machine");
      say(options, "refused a client that is not user " + std::to_string(options.only_user) +
                       "'s (--same-user)");
      continue;
    }
    // A machine that cannot run a session says why, and none is recorded.
    if (const std::string refusal = target.refusal(); !refusal.empty()) {
      server.turn_away(std::move(client), refusal);
      say(options, "turned a client away: " + refusal);
      if (!options.once) continue;
      while (server.any_refused() && !stopping(options)) {
        poll(nullptr, 0, kSliceMs);  // its end line read, it closes
        server.tend_refused();
      }
      break;
    }
    server.begin_progress(peer_name(client.get()));
    if (options.on_progress) options.on_progress(server.progress());
    SessionEnd end = server.run_session(client.get());
    if (end == SessionEnd::malformed || end == SessionEnd::idle) status = 1;
    if (!server.begun()) {
      // Nothing played: the machine on disk is as it was.
      client.reset();
      const char* how = "a client left before its first line; nothing to save";
      if (options.on_session_end) {
        options.on_session_end(server.progress(), how);
      } else {
        say(options, how);
      }
      if (options.once || end == SessionEnd::stopped) break;
      continue;
    }
    // Save before closing: the client's wait for the close is its proof
    // that the machine on disk is up to date.
    if (!target.save(error)) {
      // The close would tell the client its run is on disk: it is told
      // otherwise first, and fails.
      server.send_end_line(client.get(), kUnsavedLine);
      status = 2;
      break;
    }
    client.reset();
    const char* how = end == SessionEnd::clean ? "client disconnected; machine saved"
                                               : "connection ended; machine saved";
    if (options.on_session_end) {
      options.on_session_end(server.progress(), how);
    } else {
      say(options, how);
    }
    if (options.once || end == SessionEnd::stopped) break;
  }
  if (address.socket == SocketFamily::unix_path) unlink(address.path.c_str());
  return status;
}

}  // namespace remote
