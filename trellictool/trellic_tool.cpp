#include "trellictool/trellic_tool.h"

#include <algorithm>
#include <string>

#include "ec/flash_chip_size.h"
#include "ec/flash_protocol.h"
#include "ec/flash_update_plan.h"
#include "ec/format.h"
#include "ec/spi_id.h"
#include "ec/spi_part_check.h"
#include "trellictool/config.h"
#include "trellictool/flash_update.h"
#include "trellictool/image_load.h"
#include "trellictool/messages.h"
#include "trellictool/project_check.h"
#include "trellictool/run_form.h"

namespace trellictool {
namespace {

// The wait before asking for the power-off.
constexpr uint32_t POWER_OFF_DELAY_US = 200'000;

void write(ec::Console& console, const std::string& text) {
  console.write_text(text.data(), text.size());
}

// The run's outcome and, without its line ends, the line that says why.
void conclude(ec::RunResult& result, ec::RunOutcome outcome, const char* line) {
  std::string reason(line);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  result.conclude(outcome);
  result.set_reason(reason.c_str());
}

// Every error stop: the line in light red, "pause", EXIT_STOPPED.
int error_stop(ToolServices& services, const char* line) {
  ec::Console& console = services.console();
  console.set_attribute(ec::ATTR_LIGHT_RED);
  write(console, line);
  services.pause_prompt();
  return EXIT_STOPPED;
}

struct Settings {
  std::string image_path;
  std::string ssid;
  int shutdown = 0;
};

// A dry run that passed every check: what the run would do, and the finish
// without the prompt or the power-off (flash mode was never entered).
int plan_run(ToolServices& services, ToolState& state, int shutdown) {
  ec::Console& console = services.console();
  state.result.plan = ec::flash_update_plan(RUN_FORM);
  ec::print_flash_plan(console, state.result.plan);
  write(console, shutdown == 0 ? PLAN_THEN_KEY : PLAN_THEN_POWER_OFF);
  ec::print_plan_go_ahead(console);
  state.result.conclude(ec::RunOutcome::planned);
  services.release_port_driver();
  services.close_instance_mutex();
  return EXIT_FLASHED;
}

}  // namespace

bool bind_port_driver(ToolServices& services, ec::RunResult* result) {
  ec::RunResult ignored;
  ec::RunResult& r = result != nullptr ? *result : ignored;
  ec::Console& console = services.console();
  std::string detail;
  if (!services.load_port_driver(detail)) {
    const std::string line = detail.empty() ? DRIVER_LOAD_FAILED : detail + "\n";
    conclude(r, ec::RunOutcome::failed, line.c_str());
    error_stop(services, line.c_str());
    return false;
  }
  switch (services.is_driver_open()) {
    case DriverCheck::open:
      break;
    case DriverCheck::not_open:
      conclude(r, ec::RunOutcome::failed, DRIVER_NOT_OPEN);
      error_stop(services, DRIVER_NOT_OPEN);
      return false;
    case DriverCheck::check_failed:
      conclude(r, ec::RunOutcome::failed, DRIVER_CHECK_FAILED);
      error_stop(services, DRIVER_CHECK_FAILED);
      return false;
  }
  console.set_attribute(ec::ATTR_LIGHT_GREEN);
  write(console, DRIVER_READY);
  console.set_attribute(ec::ATTR_BRIGHT_WHITE);
  return true;
}

int update_run(ToolServices& services, ToolState& state) {
  ec::Console& console = services.console();

  // Identification through the EC's indirect window, shown; a part known to
  // be smaller than the run is refused before anything else is asked of the
  // EC.
  const ec::SpiPart part = ec::identify_spi_part(services.ports(), state.context, &state.result);
  ec::print_spi_id(console, part.manufacturer, part.memory_type, part.capacity);
  if (part.too_small()) {
    char line[160];
    ec::format_part_too_small(line, sizeof line, part);
    conclude(state.result, ec::RunOutcome::refused, line);
    return error_stop(services, line);
  }

  Settings settings;
  try {
    std::fill(state.flash_image.begin(), state.flash_image.end(), 0xFFu);
    const Config config(CONFIG_FILE, CONFIG_DELIMITER, CONFIG_COMMENT);
    settings.image_path = config.read_text(KEY_FILE);
    settings.ssid = config.read_text(KEY_SSID);
    settings.shutdown = config.read_int(KEY_SHUTDOWN);
    write(console, "EC Update ");
    write(console, "File is: " + settings.image_path + "\n");
  } catch (...) {
    conclude(state.result, ec::RunOutcome::refused, CONFIG_FAILED);
    return error_stop(services, CONFIG_FAILED);
  }

  try {
    load_image(settings.image_path, state.flash_image, console, &state.result);
  } catch (...) {
    conclude(state.result, ec::RunOutcome::refused, IMAGE_FAILED);
    return error_stop(services, IMAGE_FAILED);
  }

  // A setting without a number is refused like a mismatch: the run must not
  // go on against a machine it could not check. The line after the defined
  // one names both identifiers, so a technician knows which side is wrong.
  ProjectIds ids;
  const ProjectCheck check = check_project(services.ports(), state.context, settings.ssid, &ids);
  if (check != ProjectCheck::match) {
    conclude(state.result, ec::RunOutcome::refused, SSID_FAILED);
    const std::string line = SSID_FAILED + project_check_detail(check, ids, settings.ssid);
    return error_stop(services, line.c_str());
  }
  if (state.plan) return plan_run(services, state, settings.shutdown);

  const ec::UpdateOutcome outcome = flash_update(
      services.ports(), services.clock(), console, state.context, state.flash_image.data(),
      state.flash_image.size(), state.verify_ok, &state.result);

  // The finish.
  services.release_port_driver();
  services.close_instance_mutex();
  // Only a verified flash is a success; the console shows the rest.
  const int exit_code = outcome == ec::UpdateOutcome::passed ? EXIT_FLASHED : EXIT_STOPPED;
  // Only a verified flash powers the machine off: on a production line the
  // power-off is the sign that a unit is done, and a unit whose flash does
  // not hold its image (a failed verify, a wait that ran out) must stay on
  // with its failure on the screen.
  if (settings.shutdown == 0 || outcome != ec::UpdateOutcome::passed) {
    services.pause_prompt();
    return exit_code;
  }
  services.clock().pause_us(POWER_OFF_DELAY_US);
  services.power_off();
  return exit_code;
}

int trellic_main(ToolServices& services, ToolState& state) {
  if (!services.create_instance_mutex()) {
    // Another instance ends this one silently; a guard that cannot be
    // taken for any other reason says why.
    const std::string problem = services.instance_mutex_problem();
    if (!problem.empty()) write(services.console(), problem + "\n");
    conclude(state.result, ec::RunOutcome::failed,
             problem.empty() ? "another instance is running" : problem.c_str());
    return EXIT_ANOTHER_INSTANCE;
  }
  services.set_console_title(TITLE);
  services.enable_shutdown_privilege();  // a refusal shows only at the power-off
  if (!bind_port_driver(services, &state.result)) return EXIT_STOPPED;
  return update_run(services, state);
}

}  // namespace trellictool
