#pragma once
// What the tool needs from the system it runs on. The Windows build answers
// with the Windows API and the port driver, the host build with a lock file,
// a port backend and a terminal; the unit tests with a fake. The program
// logic in this folder never calls an operating system itself.
#include <stdint.h>

#include <string>

#include "ec/clock.h"
#include "ec/console.h"
#include "ec/ports.h"

namespace trellictool {

// What the port driver's open check answered.
enum class DriverCheck : uint8_t {
  open,         // the check answered non-zero
  not_open,     // the check answered 0
  check_failed  // the check's export is missing or the call failed
};

class ToolServices {
 public:
  // The single-instance guard "MyUniqueMutex", owned from creation. False
  // when it could not be created or another instance already holds it.
  [[nodiscard]] virtual bool create_instance_mutex() = 0;
  // After a failed create_instance_mutex(): one line saying why, when it
  // failed for another reason than another instance holding the guard;
  // empty when another instance holds it.
  virtual std::string instance_mutex_problem() { return std::string(); }
  virtual void close_instance_mutex() = 0;

  virtual void set_console_title(const char* title) = 0;
  // The shutdown privilege for the power-off at the end; the result is only
  // informative.
  [[nodiscard]] virtual bool enable_shutdown_privilege() = 0;

  // Loads the port driver. False when it cannot be loaded; `detail` may then
  // hold one line that says what failed, shown instead of the usual message
  // (the host build names its port backend and the reason).
  [[nodiscard]] virtual bool load_port_driver(std::string& detail) = 0;
  virtual DriverCheck is_driver_open() = 0;
  // Releases the driver; no port is accessed after this.
  virtual void release_port_driver() = 0;

  // Valid from a successful load to the release.
  virtual ec::Ports& ports() = 0;
  virtual ec::Clock& clock() = 0;
  virtual ec::Console& console() = 0;

  // The shell command "pause": a prompt, then a wait for one key.
  virtual void pause_prompt() = 0;
  // A forced power-off of the machine; the result is not examined.
  virtual void power_off() = 0;

 protected:
  ~ToolServices() = default;
};

}  // namespace trellictool
