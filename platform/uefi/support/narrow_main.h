#pragma once
// Runs a C-style main(argc, argv) with the shell's arguments in UTF-8, as
// StdLib's application entry does: main's 0 becomes EFI_SUCCESS, any other
// value EFI_ABORTED. Started outside a shell, it prints one line and gives
// EFI_UNSUPPORTED without calling main; when the arguments cannot be
// converted for lack of memory, one line and EFI_OUT_OF_RESOURCES.
//
//   uint64_t uefi_program_main(const platform::uefi::ShellArguments& arguments) {
//     return platform::uefi::run_narrow_main(arguments, &qvx_main);
//   }
#include <stdint.h>

#include "platform/uefi/support/program_entry.h"

namespace platform::uefi {

uint64_t run_narrow_main(const ShellArguments& arguments, int (*main_function)(int, char**));

}  // namespace platform::uefi
