#pragma once
// What a UEFI program of this project defines instead of efi_main. The
// support layer's efi_main stores the firmware tables, turns the watchdog
// off, reads the shell's arguments and calls uefi_program_main; its result
// is the image's exit status.
//
// Objects with static storage are never constructed at run time here (crt0
// runs no global constructors, and the build refuses images that would need
// them): give such objects constexpr constructors, ideally with constinit.
#include <stdint.h>

namespace platform::uefi {

struct ShellArguments {
  // False when the image was started where neither the shell-parameters
  // protocol nor the older shell interface is on its image handle (for
  // instance straight from the boot manager). argc and argv are then 0.
  bool found;
  int argc;
  char16_t** argv;  // argv[0] is the name the program was started under
};

}  // namespace platform::uefi

uint64_t uefi_program_main(const platform::uefi::ShellArguments& arguments);
