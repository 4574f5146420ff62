#pragma once
// TrellicTool's system services on Linux: the port backend named by EC_PORTS
// stands where the Windows build loads its port driver, a locked file stands
// for the named mutex, the terminal for the Windows console, and the
// power-off goes to the port backend (P), never to this host.
#include <memory>
#include <string>

#include "ec/ports.h"
#include "platform/host/console/stdout_console.h"
#include "platform/host/ports/program_platform.h"
#include "trellictool/tool_services.h"

namespace platform::host {

// Where the single-instance lock lives: $XDG_RUNTIME_DIR when set, else a
// folder only this user may write to, /tmp/TrellicTool-UID; one file per
// user.
std::string instance_lock_path();

// Answers "pause": the prompt on stdout, one byte from stdin (a single key
// on a terminal), end of input continues.
void pause_prompt(FILE* in, FILE* out);

class HostToolServices final : public trellictool::ToolServices {
 public:
  // The program's platform, opened when the tool loads its port driver.
  explicit HostToolServices(platform::host::ProgramPlatform& platform);
  ~HostToolServices();

  bool create_instance_mutex() override;
  std::string instance_mutex_problem() override { return lock_problem_; }
  void close_instance_mutex() override;
  void set_console_title(const char* title) override;
  bool enable_shutdown_privilege() override { return true; }  // nothing to enable here
  bool load_port_driver(std::string& detail) override;
  trellictool::DriverCheck is_driver_open() override;
  void release_port_driver() override;
  ec::Ports& ports() override { return ports_; }
  ec::Clock& clock() override;
  ec::Console& console() override { return console_; }
  void pause_prompt() override;
  void power_off() override;

  // Ends the port session (flush, save) and returns the exit code, or the
  // backend failure status when the machine's state was lost.
  [[nodiscard]] int finish(int exit_code);

 private:
  // Forwards to the backend while the "driver" is bound; any access after
  // the release is a fault of the program and stops it loudly.
  class BoundPorts final : public ec::Ports {
   public:
    explicit BoundPorts(HostToolServices& owner) : owner_(owner) {}
    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;

   private:
    HostToolServices& owner_;
  };

  ec::Ports& bound();

  platform::host::StdoutConsole console_;
  platform::host::ProgramPlatform& platform_;
  bool bound_ = false;
  BoundPorts ports_{*this};
  int lock_fd_ = -1;
  std::string lock_problem_;  // why the lock could not be taken, if not held
};

}  // namespace platform::host
