#pragma once
// The subcommands of ecsim. Each returns the exit status; bad input throws
// an exception whose what() is one line.
#include <string>
#include <vector>

#include "remote/socket_address.h"

namespace ecsim {

struct NewArgs {
  std::string dir;
  std::string preset;
  std::string ssid;
  std::string chip_id;
  std::string image;
  std::string sio;
  std::vector<std::string> settings;
  bool force = false;
};

struct ServeArgs {
  std::string dir;
  remote::SocketAddress listen;  // a socket address (unix:, tcp:)
  bool once = false;
  bool allow_remote = false;
  bool same_user = false;
  std::string log;
  int idle_timeout_s = 300;  // a client silent this long is dropped
};

struct DiffArgs {
  std::string dir;
  std::string image;
  std::string at;  // hex offset; empty: 0
  bool json = false;
};

struct ReportArgs {
  std::string dir;
  std::string output;  // the HTML page; with json, the JSON (empty: stdout)
  std::string image;   // optional: sectors that differ from it are marked
  std::string at;
  bool json = false;
};

int command_new(const NewArgs& args);
int command_show(const std::string& dir, bool json = false);
int command_set(const std::string& dir, const std::vector<std::string>& settings);
int command_serve(const ServeArgs& args);
// Power back on after a power-off (refused while the machine is on), or a
// power-off followed by power-on, whatever the state.
int command_power_on(const std::string& dir);
int command_power_cycle(const std::string& dir);
int command_presets(bool json = false);
// Exit 0 when the flash holds the image, 1 when it does not.
int command_diff(const DiffArgs& args);
// Exit 0 when the machine recorded no violation, 1 when it did.
int command_violations(const std::string& dir, bool json = false);
int command_report(const ReportArgs& args);
int command_reset(const std::string& dir);
int command_settings(bool json = false);

}  // namespace ecsim
