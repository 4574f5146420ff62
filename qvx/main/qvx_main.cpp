#include "qvx/main/qvx_main.h"

#include "ec/format.h"
#include "qvx/command_line/banner.h"
#include "qvx/command_line/command_line.h"
#include "qvx/identify/chip_id.h"
#include "qvx/modes/checksum_mode.h"
#include "qvx/modes/flash_mode.h"
#include "qvx/modes/save_mode.h"
#include "qvx/modes/test_protect_modes.h"
#include "qvx/modes/version_mode.h"

namespace qvx {
namespace {

constexpr QvxModes REAL_MODES = {flash_mode,   save_mode,    test_mode,
                                 protect_mode, version_mode, checksum_mode};

void wrong_parameter(QvxEnv& env) {
  show_usage(env);
  ec::wprint(env.console, u"\n\nWrong Parameter! Please try again!\n\n");
}

// Turns the parse status into a message and an exit value. The option text and number base come
// from the result, so base 16 prints "hexadecimal" and any other base "decimal".
int report_walk(QvxEnv& env, const ParseResult& result) {
  switch (result.status) {
    case ParseStatus::kOk:
      return 0;
    case ParseStatus::kWrongParameter:
      wrong_parameter(env);
      return 1;
    case ParseStatus::kSizeLost:
      ec::print(env.console, "\n\rFile Size Paramter Lost, Please try again!\n\n");
      return 1;
    case ParseStatus::kMissingValue:
      ec::print(env.console, "\n\rThe value of %s is missing, Please try again!\n\n",
                result.option);
      return 1;
    case ParseStatus::kBadNumber:
      ec::print(env.console, "\n\r%s is not a %s number, Please try again!\n\n", result.option,
                result.base == 16 ? "hexadecimal" : "decimal");
      return 1;
  }
  // Reached only by a status outside the listed values, which counts as a failure.
  return 1;
}

// --plan plans a flash run and nothing else: the other modes read or
// write without a plan to show.
int refuse_plan(QvxEnv& env) {
  ec::print(env.console,
            "\n\r--plan needs a flash command line (an image file and its options): "
            "nothing was done.\n\n");
  env.result.conclude(ec::RunOutcome::refused);
  return 1;
}

// The run's outcome once the entry is done: what the run decided, else
// the job done (exit value 0) or refused before anything was changed. A
// run that has ended is in no phase; a stop keeps the step it stopped in,
// a failed check the address of its first difference.
int concluded(QvxEnv& env, int exit_value) {
  ec::RunResult& result = env.result;
  result.conclude(exit_value == 0 ? ec::RunOutcome::done : ec::RunOutcome::refused);
  if (result.outcome != ec::RunOutcome::stopped) {
    result.phase = nullptr;
    if (result.outcome != ec::RunOutcome::verify_failed) result.has_address = false;
  }
  return exit_value;
}

int run_mode(QvxEnv& env, int argc, char** argv, const QvxModes& modes) {
  if (argc < 2) {
    env.console.clear_screen();
    show_usage(env);
    return env.plan ? refuse_plan(env) : 0;
  }
  env.console.clear_screen();
  read_chip_id(env);

  // An EC channel that does not decode reads 0xFF on the bus.
  if (env.ports.read(ec::PMC_RESET_COMMAND_PORT) == 0xFF ||
      env.ports.read(ec::PMC_RESET_DATA_PORT) == 0xFF) {
    ec::print(env.console, "\n\rPlease check 0x%x/0x%x are decode and try again!\n\n",
              ec::PMC_RESET_COMMAND_PORT, ec::PMC_RESET_DATA_PORT);
    return 1;
  }

  RunOptions options;
  const ParseResult walk = parse_command_line(argc, argv, options);
  if (walk.status != ParseStatus::kOk) return report_walk(env, walk);

  if (env.plan && select_mode(options) != RunMode::kFlash) return refuse_plan(env);
  switch (select_mode(options)) {
    case RunMode::kFlash:
      return modes.flash(env, options);
    case RunMode::kSave:
      return modes.save(env, options);
    case RunMode::kTest:
      return modes.test(env, options);
    case RunMode::kProtect:
      return modes.protect(env, options);
    case RunMode::kVersion:
      return modes.version(env, options);
    case RunMode::kChecksum:
      return modes.checksum(env, options);
    case RunMode::kNone:
      break;
  }
  ec::wprint(env.console, u"\n\rFlash Update Fail!");
  // Nothing was done, whatever the exit value says.
  env.result.conclude(ec::RunOutcome::refused);
  return 0;
}

}  // namespace

int qvx_main(QvxEnv& env, int argc, char** argv, const QvxModes& modes) {
  return concluded(env, run_mode(env, argc, argv, modes));
}

const QvxModes& qvx_modes() {
  return REAL_MODES;
}

}  // namespace qvx
