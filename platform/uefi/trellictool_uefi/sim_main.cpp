// TrellicToolUefiSim.efi, a test image: the flash tool with its ports and
// its pauses going to a simulated notebook inside the image, so that a
// whole run can be watched under real firmware. The notebook is built from
// ecsim.cfg (see sim_settings.h). When the run ends, at the shell or just
// before ResetSystem, the image prints one summary line
//
//   ecsim: accesses=N violations=N flash-mode=0|1 powered-off=0|1
//          channel=DDDD/CCCC region-fnv1a=XXXXXXXX flash-out=NAME|not-written
//
// (one line; region-fnv1a is the 32-bit FNV-1a digest of flash bytes 0 to
// 98,303), a line for each of the first protocol violations, and writes the
// whole flash to the flash-out file.
#include <new>

#include "ec/efi_status.h"
#include "ec/flash_protocol.h"
#include "ec/format.h"
#include "platform/uefi/support/conout_console.h"
#include "platform/uefi/support/firmware_calls.h"
#include "platform/uefi/support/program_entry.h"
#include "platform/uefi/support/std_files.h"
#include "platform/uefi/trellictool_uefi/sim_settings.h"
#include "platform/uefi/trellictool_uefi/uefi_firmware.h"
#include "sim/core/machine.h"
#include "sim/core/machine_ports.h"
#include "trellictool_uefi/shell_app_main.h"

namespace {

// Keeps the first violations for the report.
class ViolationLog final : public sim::Observer {
 public:
  static constexpr int CAPACITY = 8;
  constexpr ViolationLog() = default;
  void on_access(const sim::Access&) override {}
  void on_event(const sim::Event&) override {}
  void on_violation(const sim::Violation& violation) override {
    if (count_ < CAPACITY) kept_[count_++] = violation;
  }
  int count() const { return count_; }
  const sim::Violation& at(int i) const { return kept_[i]; }

 private:
  sim::Violation kept_[CAPACITY] = {};
  int count_ = 0;
};

// The tool's ports and clock on the machine: pauses advance its modelled
// time instead of stalling.
constinit sim::MachinePorts g_ports;
constinit ViolationLog g_violations;
constinit platform::uefi::SimSettings g_settings;
alignas(sim::Machine) constinit unsigned char g_machine_storage[sizeof(sim::Machine)] = {};
constinit sim::Machine* g_machine = nullptr;
constinit bool g_reported = false;

uint32_t region_digest(const sim::Machine& machine) {
  uint32_t hash = 2166136261u;
  const uint32_t end =
      machine.flash_size() < ec::FLASH_REGION_SIZE ? machine.flash_size() : ec::FLASH_REGION_SIZE;
  for (uint32_t i = 0; i < end; ++i) {
    hash = (hash ^ machine.flash()[i]) * 16777619u;
  }
  return hash;
}

bool write_flash(const sim::Machine& machine, const char* name) {
  platform::uefi::File* file = platform::uefi::fopen(name, "wb");
  if (file == nullptr) return false;
  const bool written = platform::uefi::fwrite(machine.flash(), 1, machine.flash_size(), file) ==
                       machine.flash_size();
  return platform::uefi::fclose(file) == 0 && written;
}

// Once per start: after the tool returned, or just before the power-off.
void report() {
  if (g_reported || g_machine == nullptr) return;
  g_reported = true;
  sim::Machine& machine = *g_machine;
  const bool saved = write_flash(machine, g_settings.flash_out);
  ec::Console& console = platform::uefi::console();
  ec::print(console,
            "ecsim: accesses=%llu violations=%llu flash-mode=%d powered-off=%d channel=%04x/%04x "
            "region-fnv1a=%08x flash-out=%s\n",
            static_cast<unsigned long long>(machine.access_count()),
            static_cast<unsigned long long>(machine.violation_count()),
            machine.flash_mode() ? 1 : 0, machine.powered_off() ? 1 : 0, machine.ec_data_port(),
            machine.ec_command_port(), region_digest(machine),
            saved ? g_settings.flash_out : "not-written");
  for (int i = 0; i < g_violations.count(); ++i) {
    const sim::Violation& v = g_violations.at(i);
    ec::print(console, "ecsim: violation at access %llu: %s (0x%x)\n",
              static_cast<unsigned long long>(v.access), sim::violation_text(v.kind),
              static_cast<unsigned>(v.detail));
  }
}

void before_shutdown() {
  g_machine->power_off();
  report();
}

constinit platform::uefi::UefiFirmware g_firmware(&before_shutdown);

// Reads ecsim.cfg if there is one. False (after one line) when it cannot
// be used.
bool load_settings(platform::uefi::SimSettings& settings) {
  platform::uefi::File* file = platform::uefi::fopen(platform::uefi::SIM_SETTINGS_FILE, "rb");
  if (file == nullptr) return true;  // no file: the defaults
  static char text[4096];
  const size_t length = platform::uefi::fread(text, 1, sizeof(text), file);
  const bool whole = platform::uefi::feof(file) || length < sizeof(text);
  platform::uefi::fclose(file);
  char error[160];
  if (!whole) {
    ec::print(platform::uefi::console(), "ecsim: %s is longer than %zu bytes\n",
              platform::uefi::SIM_SETTINGS_FILE, sizeof(text));
    return false;
  }
  if (!platform::uefi::parse_sim_settings(text, length, settings, error, sizeof(error))) {
    ec::print(platform::uefi::console(), "ecsim: %s\n", error);
    return false;
  }
  return true;
}

// Fills the flash as it stands at power-on: the fill byte, then the
// initial file over it.
bool load_flash(const platform::uefi::SimSettings& settings, uint8_t* flash, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) flash[i] = settings.fill;
  if (settings.image[0] == '\0') return true;
  platform::uefi::File* file = platform::uefi::fopen(settings.image, "rb");
  if (file == nullptr) {
    ec::print(platform::uefi::console(), "ecsim: cannot open %s\n", settings.image);
    return false;
  }
  platform::uefi::fread(flash, 1, size, file);
  const bool failed = platform::uefi::ferror(file) != 0;
  platform::uefi::fclose(file);
  if (failed) ec::print(platform::uefi::console(), "ecsim: cannot read %s\n", settings.image);
  return !failed;
}

}  // namespace

uint64_t uefi_program_main(const platform::uefi::ShellArguments& arguments) {
  if (!load_settings(g_settings)) return ec::EFI_ABORTED.code();

  sim::Config config = g_settings.config;
  if (g_settings.chip != nullptr) config.chip = g_settings.chip;
  const uint32_t size = sim::Machine::required_flash_size(config);
  auto* flash = static_cast<uint8_t*>(platform::uefi::pool_allocate_zeroed(size));
  if (flash == nullptr) {
    ec::print(platform::uefi::console(), "ecsim: no memory for a %u-byte flash\n", size);
    return ec::EFI_OUT_OF_RESOURCES.code();
  }
  if (!load_flash(g_settings, flash, size)) return ec::EFI_ABORTED.code();

  g_machine = new (g_machine_storage) sim::Machine(config, flash, size);
  g_machine->faults() = g_settings.faults;
  g_machine->apply_faults_now();
  g_machine->set_observer(&g_violations);
  g_ports.attach(g_machine);

  const trellictool_uefi::ToolServices services{g_firmware, g_ports, g_ports,
                                                platform::uefi::console()};
  const ec::EfiStatus status =
      trellictool_uefi::start_tool(arguments.found, arguments.argc, arguments.argv, services);
  report();
  return status.code();
}
