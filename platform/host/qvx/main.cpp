// The host build of qvx: the same logic as qvx.efi, on the port backend
// named by EC_PORTS, with files in the current directory. The exit value is
// qvx's own (0 or 1). Without arguments only the usage is shown and no port
// backend is opened, nor with --help, -h or --version.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "platform/host/console/stdout_console.h"
#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/platform.h"
#include "platform/host/ports/program_platform.h"
#include "platform/host/qvx/about.h"
#include "platform/host/qvx/host_services.h"
#include "platform/host/run_record/run_record.h"
#include "qvx/main/qvx_main.h"

namespace {

// Exit code for a test setting that makes no sense (QVX_FAIL).
constexpr int EXIT_BAD_SETTING = 64;

}  // namespace

int main(int argc, char** argv) {
  // `| head` or a closed terminal is a failed write, never the end of a flash.
  platform::host::ignore_broken_pipes();
  // --help and --version come before any setting, file or port.
  if (const auto about = platform::host::about_request(argc, argv);
      about != platform::host::AboutRequest::none)
    return platform::host::answer_about(about, platform::host::qvx_about());

  platform::host::RunRecord record("qvx", argc, argv);
  // A dry run: qvx sees the command line after --plan.
  const bool plan = platform::host::take_plan_request(argc, argv);
  ec::RunResult failure;  // the result of a start that ends before qvx runs
  failure.conclude(ec::RunOutcome::failed);
  record.watch(&failure);
  platform::host::FailPoints fail;
  std::string error;
  if (!platform::host::fail_points_from_text(getenv("QVX_FAIL"), fail, error)) {
    fprintf(stderr, "qvx: %s\n", error.c_str());
    failure.set_reason(error.c_str());
    return record.finish(EXIT_BAD_SETTING);
  }
  platform::host::HostFiles files(fail);
  platform::host::HostMemory memory(fail.malloc);
  platform::host::StdoutConsole console;

  // Without arguments only the usage is shown: no port is touched, and
  // EC_PORTS is not opened.
  platform::host::ProgramPlatform platform("qvx");
  if (argc >= 2 && !platform.open(error)) {
    fprintf(stderr, "qvx: %s\n", error.c_str());
    failure.set_reason(error.c_str());
    return record.finish(platform::host::EXIT_PORTS_FAILED);
  }
  qvx::QvxEnv env(platform, platform, console, files, memory);
  env.plan = plan;
  record.watch(&env.result);
  const int exit_value = qvx::qvx_main(env, argc, argv);
  if (argc >= 2) record.show_plan_time(console);
  console.finish();
  fflush(stdout);
  return record.finish(platform.finish_with(exit_value));
}
