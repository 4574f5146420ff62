// The host build of the UEFI flash tool: the same logic as the .efi, on the
// port backend named by EC_PORTS, with the shell's file calls served from
// the current directory. The exit code is the low byte of the EFI status;
// a power-off after a passed verify sends P and exits 0.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "ec/utf.h"
#include "platform/host/console/stdout_console.h"
#include "platform/host/ports/interrupt_guard.h"
#include "platform/host/ports/platform.h"
#include "platform/host/ports/program_platform.h"
#include "platform/host/run_record/run_record.h"
#include "platform/host/trellictool_uefi/about.h"
#include "platform/host/trellictool_uefi/file_shell.h"
#include "trellictool_uefi/shell_app_main.h"

namespace {

// Exit code for a test setting that makes no sense (TRELLICTOOLUEFI_FAIL).
constexpr int EXIT_BAD_SETTING = 64;

std::u16string to_utf16(const char* text) {
  const size_t needed = ec::utf8_to_utf16(text, nullptr, 0);
  std::u16string wide(needed + 1, u'\0');
  ec::utf8_to_utf16(text, wide.data(), wide.size());
  wide.resize(needed);
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  // `| head` or a closed terminal is a failed write, never the end of a flash.
  platform::host::ignore_broken_pipes();
  // --help and --version come before any setting, file or port.
  if (const auto about = platform::host::about_request(argc, argv);
      about != platform::host::AboutRequest::none)
    return platform::host::answer_about(about, platform::host::trellictool_uefi_about());

  platform::host::RunRecord record("TrellicToolUefi", argc, argv);
  // A dry run: the tool sees the arguments after --plan.
  const bool plan = platform::host::take_plan_request(argc, argv);
  ec::RunResult result;
  record.watch(&result);
  platform::host::FailPoint fail;
  std::string error;
  if (!platform::host::fail_point_from_text(getenv("TRELLICTOOLUEFI_FAIL"), fail, error)) {
    fprintf(stderr, "TrellicToolUefi: %s\n", error.c_str());
    result.conclude(ec::RunOutcome::failed);
    result.set_reason(error.c_str());
    return record.finish(EXIT_BAD_SETTING);
  }

  // EC_PORTS is opened at the first port access: a start that ends before
  // the run needs no machine.
  platform::host::ProgramPlatform platform("TrellicToolUefi");

  // The shell hands the tool UTF-16 arguments; so does this stand-in.
  std::vector<std::u16string> texts;
  for (int i = 0; i < argc; ++i) texts.push_back(to_utf16(argv[i]));
  std::vector<char16_t*> wide_argv;
  for (auto& text : texts) wide_argv.push_back(text.data());
  wide_argv.push_back(nullptr);

  platform::host::StdoutConsole console;
  platform::host::FileShell shell(fail, [&] {
    // ResetSystem does not return: the machine is told to power off, the
    // session ends (flushed, saved) and so does the process, with 0.
    console.finish();
    fflush(stdout);
    platform.power_off();
    exit(record.finish(platform.finish_with(0)));
  });
  const trellictool_uefi::ToolServices services{shell, platform, platform, console, &result, plan};

  const ec::EfiStatus status = trellictool_uefi::start_tool(true, argc, wide_argv.data(), services);
  record.show_plan_time(console);
  console.finish();
  fflush(stdout);
  return record.finish(platform.finish_with(static_cast<int>(status.code() & 0xFF)));
}
