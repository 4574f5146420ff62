#pragma once
// ecsim's command line, run by its entry point (platform/host/ecsim), which
// gives what only the platform knows.
#include <string>

#include "remote/socket_address.h"

namespace ecsim {

struct Entry {
  const char* version_line;  // "ecsim <version> (commit <commit>)"
  // `ecsim serve --listen`'s value as a socket address; false with `error`
  // (one line) for anything a server cannot listen on.
  bool (*parse_listen)(const std::string& text, remote::SocketAddress& out, std::string& error);
};

// Parses the arguments and runs the command; returns the exit status.
int run_command_line(int argc, char** argv, const Entry& entry);

}  // namespace ecsim
