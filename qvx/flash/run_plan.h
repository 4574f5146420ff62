#pragma once
// A dry run's plan of a flash run that passed every check (block_plan.h):
// each block's ranges, the identified part's erase opcodes and program
// method, and the exit command the run would leave flash mode with.
#include <stdint.h>

#include "ec/flash_plan.h"
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"
#include "qvx/flash/flash_job.h"

namespace qvx {

ec::FlashPlan flash_run_plan(const QvxEnv& env, const RunOptions& options, const FlashJob& job,
                             uint8_t exit_command);

}  // namespace qvx
