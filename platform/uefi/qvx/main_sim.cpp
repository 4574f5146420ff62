// The test image of qvx.efi: the same program with the simulated notebook
// inside, so a whole run can be watched under real firmware (see
// sim_machine_setup.h for the files it reads and writes).
#include "platform/uefi/qvx/sim_machine_setup.h"
#include "platform/uefi/qvx/uefi_services.h"
#include "platform/uefi/support/conout_console.h"
#include "platform/uefi/support/narrow_main.h"
#include "platform/uefi/support/program_entry.h"
#include "qvx/main/qvx_main.h"
#include "sim/core/machine_ports.h"

namespace {

constinit platform::uefi::ShellFiles g_files;
constinit platform::uefi::PoolMemory g_memory;

// Exit value when the simulated notebook itself could not be set up or saved.
constexpr int EXIT_SIMULATOR_FAILED = 2;

int qvx_sim_c_main(int argc, char** argv) {
  ec::Console& console = platform::uefi::console();
  platform::uefi::SimSetup setup;
  if (!platform::uefi::create_machine(g_files, g_memory, console, setup))
    return EXIT_SIMULATOR_FAILED;
  // Modelled time: the bounded waits of qvx run on the machine's clock.
  sim::MachinePorts ports(*setup.machine);
  qvx::QvxEnv env(ports, ports, console, g_files, g_memory);
  const int exit_value = qvx::qvx_main(env, argc, argv);
  if (!platform::uefi::finish_machine(g_files, g_memory, console, setup))
    return EXIT_SIMULATOR_FAILED;
  return exit_value;
}

}  // namespace

uint64_t uefi_program_main(const platform::uefi::ShellArguments& arguments) {
  return platform::uefi::run_narrow_main(arguments, &qvx_sim_c_main);
}
