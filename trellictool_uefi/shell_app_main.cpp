#include "trellictool_uefi/shell_app_main.h"

#include "ec/flash_chip_size.h"
#include "ec/flash_protocol.h"
#include "ec/flash_update.h"
#include "ec/flash_update_plan.h"
#include "ec/format.h"
#include "ec/port_context.h"
#include "ec/spi_part_check.h"
#include "ec/utf.h"
#include "trellictool_uefi/get_shell_protocol.h"
#include "trellictool_uefi/read_file_to_buffer.h"
#include "trellictool_uefi/run_form.h"

namespace trellictool_uefi {
namespace {

// The usage line names the tool as it was started; a shell that passes no
// argv[0] at all still gets a readable line.
const char16_t* started_name(int argc, char16_t** argv) {
  if (argc >= 1 && argv != nullptr && argv[0] != nullptr) return argv[0];
  return u"TrellicToolUefi";
}

// The existence check: the file must open for reading; the handle is
// closed at once, the load opens it again.
bool file_exists(Firmware& firmware, const char16_t* name) {
  ShellFiles* shell = get_shell_protocol(firmware);
  if (shell == nullptr) return false;
  FileHandle handle = nullptr;
  if (ec::efi_error(shell->open_file_by_name(name, &handle, FILE_MODE_READ))) return false;
  // Opened to see that it opens, read nothing: a close that fails changes
  // nothing the load after it does.
  (void)shell->close_file(handle);
  return true;
}

// The run's outcome and reason, when the platform keeps them.
void conclude(const ToolServices& services, ec::RunOutcome outcome, const char* reason) {
  if (services.result == nullptr) return;
  services.result->conclude(outcome);
  services.result->set_reason(reason);
}

void note_image(const ToolServices& services, const char16_t* name, const uint8_t* image,
                uint64_t size) {
  if (services.result == nullptr) return;
  char narrow[sizeof services.result->image.name];
  ec::utf16_to_utf8(name, narrow, sizeof narrow);
  services.result->note_image(narrow, image, static_cast<size_t>(size));
}

// A part known to be smaller than the 96 KB run is refused before flash
// mode is entered (the line is TrellicTool's too).
bool refuse_small_part(const ToolServices& services) {
  const ec::SpiPart part =
      ec::identify_spi_part(services.ports, ec::PortContext{}, services.result);
  if (!part.too_small()) return false;
  char line[160];
  ec::format_part_too_small(line, sizeof line, part);
  char16_t wide[160];
  ec::utf8_to_utf16(line, wide, sizeof wide / sizeof wide[0]);
  services.console.write_wide(wide, ec::wide_length(wide));
  conclude(services, ec::RunOutcome::refused,
           "the flash is smaller than the image this tool writes");
  return true;
}

}  // namespace

ec::EfiStatus ShellAppMain(int argc, char16_t** argv, const ToolServices& services) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
    ec::wprint(services.console, u"Usage: %s <BinFileName>\n", started_name(argc, argv));
    conclude(services, ec::RunOutcome::refused, "no image file named");
    return ec::EFI_INVALID_PARAMETER;
  }
  const char16_t* file_name = argv[1];

  if (!file_exists(services.firmware, file_name)) {
    ec::wprint(services.console, u"%s does not exist.\n", file_name);
    conclude(services, ec::RunOutcome::refused, "the image file does not exist");
    return ec::EFI_NOT_FOUND;
  }

  uint64_t size = 0;
  uint8_t* image = nullptr;
  ec::EfiStatus status = read_file_to_buffer(services.firmware, file_name, &size, &image);
  if (ec::efi_error(status)) {
    ec::wprint(services.console, u"Read BIN File Fail: %r\n", status.code());
    char reason[64];
    const char* name = ec::efi_status_name(status);
    ec::snformat(reason, sizeof reason, "Read BIN File Fail: %s", name != nullptr ? name : "?");
    conclude(services, ec::RunOutcome::refused, reason);
    return status;
  }
  note_image(services, file_name, image, size);

  if (refuse_small_part(services)) {
    services.firmware.free_pool(image);
    return ec::EFI_UNSUPPORTED;
  }

  // A dry run: every check above passed; what the run would do, without
  // entering flash mode.
  if (services.plan) {
    services.firmware.free_pool(image);
    const ec::FlashPlan plan = ec::flash_update_plan(RUN_FORM);
    if (services.result != nullptr) services.result->plan = plan;
    ec::print_flash_plan(services.console, plan);
    ec::print(services.console, "Then: power off the machine once the verify passed\n");
    ec::print_plan_go_ahead(services.console);
    if (services.result != nullptr) services.result->conclude(ec::RunOutcome::planned);
    return ec::EFI_SUCCESS;
  }

  // The EC channel's data, command and status ports; the run moves them to
  // the flash position and back.
  ec::ChannelPorts port_variables;
  const ec::UpdateOutcome outcome =
      ec::flash_update(services.ports, services.clock, services.console, port_variables, image,
                       static_cast<size_t>(size), RUN_FORM, ec::PortContext{}, services.result);
  services.firmware.free_pool(image);

  switch (outcome) {
    case ec::UpdateOutcome::passed:
      services.firmware.reset_shutdown();
      // Only a stand-in comes back; the verify did pass.
      return ec::EFI_SUCCESS;
    case ec::UpdateOutcome::timed_out:
      // The EC never confirmed flash mode (or stopped answering): no
      // power-off, the shell sees the time-out.
      return ec::EFI_TIMEOUT;
    case ec::UpdateOutcome::verify_failed:
      break;
  }
  // A failed verify: the flash does not hold the image. The machine stays
  // on, and the shell sees the failure as well as the line.
  return ec::EFI_CRC_ERROR;
}

ec::EfiStatus start_tool(bool shell_found, int argc, char16_t** argv,
                         const ToolServices& services) {
  if (!shell_found) {
    ec::wprint(services.console,
               u"TrellicToolUefi runs only from the UEFI Shell: no shell parameters were "
               u"found, nothing was done.\r\n");
    conclude(services, ec::RunOutcome::failed, "no shell parameters");
    return ec::EFI_UNSUPPORTED;
  }
  return ShellAppMain(argc, argv, services);
}

}  // namespace trellictool_uefi
