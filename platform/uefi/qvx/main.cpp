// qvx.efi: the vendor flash utility in the UEFI Shell, on the processor's
// port instructions. The shell's arguments reach qvx as UTF-8; its exit
// value 0 becomes EFI_SUCCESS and 1 EFI_ABORTED.
#include "platform/uefi/qvx/uefi_services.h"
#include "platform/uefi/support/conout_console.h"
#include "platform/uefi/support/io_ports.h"
#include "platform/uefi/support/narrow_main.h"
#include "platform/uefi/support/program_entry.h"
#include "platform/uefi/support/tsc_clock.h"
#include "qvx/main/qvx_main.h"

namespace {

constinit platform::uefi::ShellFiles g_files;
constinit platform::uefi::PoolMemory g_memory;
constinit platform::uefi::IoPorts g_ports;

int qvx_c_main(int argc, char** argv) {
  qvx::QvxEnv env(g_ports, platform::uefi::clock(), platform::uefi::console(), g_files, g_memory);
  return qvx::qvx_main(env, argc, argv);
}

}  // namespace

uint64_t uefi_program_main(const platform::uefi::ShellArguments& arguments) {
  return platform::uefi::run_narrow_main(arguments, &qvx_c_main);
}
