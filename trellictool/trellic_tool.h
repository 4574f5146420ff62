#pragma once
// The whole tool from start to finish: single-instance guard, title,
// privilege, port driver, then the update run and the finish. Returns the
// process exit code (EXIT_* below).
#include <stdint.h>

#include "ec/port_context.h"
#include "ec/run_result.h"
#include "trellictool/flash_image.h"
#include "trellictool/tool_services.h"

namespace trellictool {

// Exit codes: a script or a production line reads the outcome from these.
inline constexpr int EXIT_FLASHED = 0;           // the flash was written and verified (or
                                                 // a dry run found the run would go ahead)
inline constexpr int EXIT_ANOTHER_INSTANCE = 1;  // another instance runs, or no guard
inline constexpr int EXIT_STOPPED = 2;           // every error stop and every failed run

// The tool's program-wide state (static in the real programs).
struct ToolState {
  ec::PortContext context;    // the port and register numbers, never changed
  FlashImage flash_image;     // the image buffer
  uint8_t verify_ok = 1;      // 0 after any difference, never set back
  ec::RunResult result = {};  // what the run did, for the host build's record
  bool plan = false;          // a dry run: every check, then the plan instead of the run
};

[[nodiscard]] int trellic_main(ToolServices& services, ToolState& state);

// Start-up's driver binding with its messages. False after an error stop
// (message, "pause" done; the caller exits with EXIT_STOPPED); `result`,
// when given, then learns the failure.
[[nodiscard]] bool bind_port_driver(ToolServices& services, ec::RunResult* result = nullptr);

// Steps 5 to 11: identification, settings, image, project check, flash
// update, finish. Returns the exit code.
[[nodiscard]] int update_run(ToolServices& services, ToolState& state);

}  // namespace trellictool
