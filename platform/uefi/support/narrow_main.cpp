// C-style main on UEFI (see narrow_main.h).
#include "platform/uefi/support/narrow_main.h"

#include "ec/efi_status.h"
#include "ec/format.h"
#include "platform/uefi/support/conout_console.h"
#include "platform/uefi/support/firmware_calls.h"
#include "platform/uefi/support/narrow_arguments.h"

namespace platform::uefi {
uint64_t run_narrow_main(const ShellArguments& arguments, int (*main_function)(int, char**)) {
  if (!arguments.found) {
    ec::print(console(), "This program must be started from the UEFI Shell.\n");
    return ec::EFI_UNSUPPORTED.code();
  }
  size_t size = narrow_arguments_size(arguments.argc, arguments.argv);
  void* block = pool_allocate_zeroed(size);
  if (block == nullptr) {
    ec::print(console(), "Not enough memory for the command line.\n");
    return ec::EFI_OUT_OF_RESOURCES.code();
  }
  char** argv = build_narrow_arguments(arguments.argc, arguments.argv, block, size);
  int result = main_function(arguments.argc, argv);
  pool_free(block);
  return (result == 0 ? ec::EFI_SUCCESS : ec::EFI_ABORTED).code();
}

}  // namespace platform::uefi
