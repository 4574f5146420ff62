// The host build of qvx: the same logic as qvx.efi, on the port backend
// named by EC_PORTS, with files in the current directory. The exit value is
// qvx's own (0 or 1). Without arguments only the usage is shown and no port
// backend is opened, nor with --help, -h or --version.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/host/console/stdout_console.h"
#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/platform.h"
#include "platform/host/qvx/about.h"
#include "platform/host/qvx/host_services.h"
#include "platform/host/run_record/run_record.h"
#include "qvx/main/qvx_main.h"

namespace {

// Exit code for a test setting that makes no sense (QVX_FAIL).
constexpr int EXIT_BAD_SETTING = 64;

// Stands in for the ports when the run needs none (the usage): qvx then
// touches no port, and a read here would be a fault of the program.
class NoPorts final : public ec::Ports {
 public:
  uint8_t read(uint16_t) override { abort(); }
  void write(uint16_t, uint8_t) override { abort(); }
};

class NoClock final : public ec::Clock {
 public:
  void pause_us(uint32_t) override {}
  uint64_t now_us() override { return 0; }
};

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

  if (argc < 2) {
    NoPorts ports;
    NoClock clock;
    qvx::QvxEnv env(ports, clock, console, files, memory);
    env.plan = plan;
    record.watch(&env.result);
    const int exit_value = qvx::qvx_main(env, argc, argv);
    console.finish();
    fflush(stdout);
    return record.finish(exit_value);
  }

  std::unique_ptr<platform::host::Platform> platform =
      platform::host::open_platform_from_env(error);
  if (!platform) {
    fprintf(stderr, "qvx: %s\n", error.c_str());
    failure.set_reason(error.c_str());
    return record.finish(platform::host::EXIT_PORTS_FAILED);
  }
  qvx::QvxEnv env(platform->ports(), platform->clock(), console, files, memory);
  env.plan = plan;
  record.watch(&env.result);
  const int exit_value = qvx::qvx_main(env, argc, argv);
  record.show_plan_time(console);
  console.finish();
  fflush(stdout);
  return record.finish(platform->finish_with(exit_value));
}
