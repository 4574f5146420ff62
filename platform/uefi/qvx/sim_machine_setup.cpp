/*
 * Builds the simulated notebook before a run and saves its flash afterwards, through the qvx file
 * and memory interfaces. create_machine picks the chip preset, sizes and fills the flash, then
 * constructs the machine in allocated memory. finish_machine writes the flash out, prints a
 * summary and takes everything apart. SimSetup carries the pointers between the two, so
 * finish_machine needs a setup from a create_machine that returned true.
 */
#include "platform/uefi/qvx/sim_machine_setup.h"

#include <new>

#include "ec/format.h"

namespace platform::uefi {
namespace {

constexpr const char* PRESET_FILE = "qvxsim.txt";
constexpr const char* FLASH_IN = "simflash.bin";
constexpr const char* FLASH_OUT = "simflash.out";
constexpr size_t MAX_PRESET_NAME = 63;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first word of qvxsim.txt, or an empty text.
void read_preset_name(qvx::QvxFiles& files, char (&name)[MAX_PRESET_NAME + 1]) {
  name[0] = '\0';
  qvx::QvxFile* file = files.fopen(PRESET_FILE, "rb");
  if (file == nullptr) return;
  char text[MAX_PRESET_NAME + 1] = {};
  // At most 63 bytes are read, so any word found fits in name with its terminator.
  const size_t got = files.fread(text, 1, MAX_PRESET_NAME, file);
  files.fclose(file);
  // For a text of two spaces, "abc" and a line end, start stops at 2 and length at 3. A text of
  // blanks alone leaves the name empty, which selects the default preset.
  size_t start = 0;
  while (start < got && is_space(text[start])) ++start;
  size_t length = 0;
  while (start + length < got && !is_space(text[start + length])) {
    name[length] = text[start + length];
    ++length;
  }
  name[length] = '\0';
}

// The flash at start: simflash.bin if there is one, else a pattern in
// which every byte depends on its address.
bool fill_flash(qvx::QvxFiles& files, ec::Console& console, uint8_t* flash, uint32_t size) {
  qvx::QvxFile* file = files.fopen(FLASH_IN, "rb");
  if (file == nullptr) {
    // The shifted terms keep the pattern from repeating every 256 bytes: address 1 gives 7, but
    // address 257 gives 0x707 ^ 1, stored as 6.
    for (uint32_t i = 0; i < size; ++i)
      flash[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8) ^ (i >> 16));
    return true;
  }
  // Bytes past the end of a shorter file stay 0xFF, the erased state of flash.
  for (uint32_t i = 0; i < size; ++i) flash[i] = 0xFF;
  bool ok = files.fseek(file, 0, qvx::QVX_SEEK_END) == 0;
  const long length = ok ? files.ftell(file) : -1;
  // The length was found by seeking to the end, so the position must go back to the start before
  // the read.
  ok = ok && length >= 0 && files.fseek(file, 0, qvx::QVX_SEEK_SET) == 0;
  // A file longer than the flash is cut to size, and a failed length gives 0.
  const size_t wanted =
      length < 0 ? 0 : (static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size);
  ok = ok && files.fread(flash, 1, wanted, file) == wanted;
  files.fclose(file);
  if (!ok) ec::print(console, "qvxsim: cannot read %s\n", FLASH_IN);
  return ok;
}

}  // namespace

bool create_machine(qvx::QvxFiles& files, qvx::QvxMemory& memory, ec::Console& console,
                    SimSetup& setup) {
  char name[MAX_PRESET_NAME + 1];
  read_preset_name(files, name);
  setup.chip = name[0] == '\0' ? sim::default_chip_preset() : sim::find_chip_preset(name);
  if (setup.chip == nullptr) {
    ec::print(console, "qvxsim: unknown chip preset \"%s\" in %s\n", name, PRESET_FILE);
    return false;
  }
  sim::Config config;
  config.chip = setup.chip;
  // The size is worked out from the configuration, so the chip must be set before this call.
  setup.flash_size = sim::Machine::required_flash_size(config);
  setup.flash = static_cast<uint8_t*>(memory.malloc(setup.flash_size));
  void* place = memory.malloc(sizeof(sim::Machine));
  if (setup.flash == nullptr || place == nullptr) {
    ec::print(console, "qvxsim: not enough memory for the simulated notebook\n");
  } else if (fill_flash(files, console, setup.flash, setup.flash_size)) {
    // Constructed inside the block from memory.malloc, so it must be destroyed by an explicit
    // destructor call and not by delete.
    setup.machine = new (place) sim::Machine(config, setup.flash, setup.flash_size);
    return true;
  }
  // Reached when an allocation or the flash load failed. No machine was constructed, so its block
  // is released without a destructor call.
  memory.free(setup.flash);
  memory.free(place);
  setup = SimSetup{};
  return false;
}

bool finish_machine(qvx::QvxFiles& files, qvx::QvxMemory& memory, ec::Console& console,
                    SimSetup& setup) {
  sim::Machine& machine = *setup.machine;
  qvx::QvxFile* file = files.fopen(FLASH_OUT, "wb+");
  bool ok = file != nullptr &&
            files.fwrite(machine.flash(), 1, machine.flash_size(), file) == machine.flash_size();
  // A failed close also counts as a failed save, since buffered data may be written only then.
  if (file != nullptr && files.fclose(file) != 0) ok = false;
  // Printed even when the save failed, and before the teardown because it reads the machine and
  // the chip.
  ec::print(console, "\nqvxsim: preset=%s violations=%llu flash_mode=%d\n", setup.chip->name,
            static_cast<unsigned long long>(machine.violation_count()),
            machine.flash_mode() ? 1 : 0);
  if (!ok) ec::print(console, "qvxsim: cannot write %s\n", FLASH_OUT);
  machine.set_observer(nullptr);
  // The destructor runs while both blocks still exist; the machine was built on the flash buffer,
  // so the memory is released only afterwards.
  machine.~Machine();
  memory.free(setup.machine);
  memory.free(setup.flash);
  setup = SimSetup{};
  return ok;
}

}  // namespace platform::uefi
