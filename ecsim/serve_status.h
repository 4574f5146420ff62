#pragma once
// What `ecsim serve` shows of its sessions: on a terminal one live line
// (the client, its accesses, the modelled time) redrawn in place while a
// client runs and left standing at its end; elsewhere one line per session,
// at its end. The server's own reports go through it, so that they never
// land inside the live line.
#include <stdio.h>

#include <chrono>
#include <string>

#include "remote/port_server.h"

namespace ecsim {

// "session 2: TrellicTool (pid 4711): 812,340 accesses, 10.524 s modelled"
std::string session_line(const remote::SessionProgress& progress);

class ServeStatus {
 public:
  ServeStatus(FILE* out, bool live) : out_(out), live_(live) {}

  // While a session runs: redrawn at most every kRedraw on a terminal;
  // nothing elsewhere.
  void show(const remote::SessionProgress& progress);
  // The session's line with how it ended.
  void end(const remote::SessionProgress& progress, const std::string& how);
  // A line of the server's own ("ecsim: ..."), on a row of its own.
  void report(const std::string& line);

 private:
  static constexpr std::chrono::milliseconds kRedraw{100};
  void clear_live();

  FILE* out_;
  bool live_;
  bool drawn_ = false;  // the live line is on the screen
  std::chrono::steady_clock::time_point next_draw_{};
};

}  // namespace ecsim
