#pragma once
// The one entry the host program mains call: opens the port backend named by
// EC_PORTS and hands out the ports, the clock, power-off and the finish.
//
//   std::string error;
//   auto platform = platform::host::open_platform_from_env(error);
//   if (!platform) { fprintf(stderr, "%s\n", error.c_str()); return
//   platform::host::EXIT_PORTS_FAILED; }
//   ... run on platform->ports(), platform->clock() ...
//   return platform->finish_with(status);
#include <memory>
#include <string>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

class Platform {
 public:
  explicit Platform(std::unique_ptr<PortBackend> backend) : backend_(std::move(backend)) {}

  ec::Ports& ports() { return *backend_; }
  ec::Clock& clock() { return backend_->clock(); }
  PortBackend& backend() { return *backend_; }

  // Powers off the simulated or remote machine, never this host.
  void power_off() { backend_->power_off(); }

  // Ends the session (flush, save). False with `error` if it did not end
  // cleanly. Also done when the Platform is destroyed or the process exits.
  bool finish(std::string& error) { return backend_->finish(error); }

  // Finishes and returns `exit_code`, or prints the failure on stderr and
  // returns EXIT_PORTS_FAILED: a run whose machine state was lost never
  // ends as a success.
  int finish_with(int exit_code);

 private:
  std::unique_ptr<PortBackend> backend_;
};

std::unique_ptr<Platform> open_platform(const PortsAddress& address, std::string& error);
std::unique_ptr<Platform> open_platform_from_env(std::string& error);

}  // namespace platform::host
