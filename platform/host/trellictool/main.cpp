// dist/host/TrellicTool: the Windows flash tool's logic on Linux, on the
// port backend named by EC_PORTS. Command-line arguments are ignored (the
// run's record lists them), but for --help, -h and --version, answered
// before anything else is done, and --plan, the dry run.
#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/program_platform.h"
#include "platform/host/run_record/run_record.h"
#include "platform/host/trellictool/about.h"
#include "platform/host/trellictool/host_tool_services.h"
#include "trellictool/trellic_tool.h"

namespace {

// The image buffer has static lifetime, as in the Windows program.
uint32_t flash_image[trellictool::FLASH_IMAGE_ENTRIES];

}  // namespace

int main(int argc, char** argv) {
  // `| head` or a closed terminal is a failed write, never the end of a flash.
  platform::host::ignore_broken_pipes();
  if (const auto about = platform::host::about_request(argc, argv);
      about != platform::host::AboutRequest::none)
    return platform::host::answer_about(about, platform::host::trellictool_about());
  platform::host::RunRecord record("TrellicTool", argc, argv);
  const bool plan = platform::host::take_plan_request(argc, argv);
  platform::host::ProgramPlatform platform("TrellicTool");
  platform::host::HostToolServices services(platform);
  trellictool::ToolState state{ec::PortContext{}, trellictool::FlashImage(flash_image), 1};
  state.plan = plan;
  record.watch(&state.result);
  const int exit_code = trellictool::trellic_main(services, state);
  record.show_plan_time(services.console());
  return record.finish(services.finish(exit_code));
}
