#pragma once
// The remote port server of `ecsim serve`: serves one client at a time and
// plays its lines on a machine; a client that comes while another is served
// is told at once that the machine is busy. Malformed input is reported on stderr and
// ends the connection; it is never guessed at. The machine is saved when a
// client disconnects, before the connection is closed, so a client that
// waits for the close knows the machine on disk is up to date; a save that
// fails is told to the client ("E unsaved: ...") before the close.
#include <signal.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "ec/clock.h"
#include "ec/ports.h"
#include "remote/socket_address.h"

namespace remote {

// What the session in progress has done, for the server's status line.
struct SessionProgress {
  uint64_t number = 0;       // 1, 2, ... in the order this server took clients
  std::string client;        // who connected: a program and its pid, or an address
  std::string program;       // what the client told of itself (its I line); empty: nothing yet
  uint64_t accesses = 0;     // port reads and writes played in the session
  uint64_t modelled_us = 0;  // the machine's modelled time they took
};

// What the server drives: a client's reads and writes go to ports(), its
// pauses to clock().
class ServeTarget {
 public:
  virtual ec::Ports& ports() = 0;
  virtual ec::Clock& clock() = 0;
  virtual void power_off() = 0;
  [[nodiscard]] virtual bool save(std::string& error) = 0;
  // Non-empty: the reason no session can be run now ("off: ..."), told to
  // a client as its end line (at most MAX_LINE characters) instead of a
  // session.
  virtual std::string refusal() const { return {}; }
  // A client was accepted on `bound`; what it plays is its session.
  virtual void begin_session(const std::string& bound) { (void)bound; }
  // The client's I line: what it tells about itself.
  virtual void tell(const std::string& key, const std::string& text) {
    (void)key;
    (void)text;
  }
  // The session's accesses, modelled time and told program so far.
  virtual SessionProgress progress() const { return {}; }

 protected:
  ~ServeTarget() = default;
};

struct ServeOptions {
  bool once = false;          // end after the first client
  bool allow_remote = false;  // tcp on addresses other than loopback
  // When 0 or more, only programs run by this user id may connect (ecsim
  // serve --same-user gives its own): checked for each client (a unix
  // socket's credentials, a loopback tcp client's socket owner); any other
  // is told "E refused" and closed. Without it a tcp port on loopback
  // serves every local user.
  int64_t only_user = -1;
  // Called once the socket listens, with the address really bound.
  std::function<void(const std::string& bound)> on_listening;
  // Set (by a signal handler) to stop serving; checked in every wait, at
  // least every 50 ms.
  const volatile sig_atomic_t* stop = nullptr;
  // A client that sends nothing, or takes none of its answers, for this
  // long is dropped (the machine is saved as usual).
  int idle_timeout_s = 300;
  // Where the server reports (stderr by default).
  std::function<void(const std::string& line)> report;
  // A session's progress: as it begins and, while it runs, whenever the
  // server waits for the client's next lines (often: the callee decides how
  // often to show it). Unset: nothing.
  std::function<void(const SessionProgress& progress)> on_progress;
  // A session's end, after the save, with how it ended ("client
  // disconnected; machine saved"). Unset: that text is reported.
  std::function<void(const SessionProgress& progress, const std::string& how)> on_session_end;
};

// Serves until stopped (or after one client with `once`). Returns 0 when
// every session was clean, 1 when a client sent malformed input, and 2 when
// the server could not listen or the machine could not be saved (`error`
// says why).
[[nodiscard]] int serve(ServeTarget& target, const SocketAddress& address,
                        const ServeOptions& options, std::string& error);

}  // namespace remote
