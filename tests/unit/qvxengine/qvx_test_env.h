#pragma once
// What the engine tests run qvx on: in-memory files and memory that fail on
// demand, and a simulated notebook with a recording console behind a QvxEnv.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/host/sim_machine.h"
#include "tests/support/recording_console.h"
#include "tests/support/sim_harness.h"
#include "vendorutil/engine/qvx_env.h"
#include "vendorutil/frontend/run_options.h"

namespace qvx_test {

// Files held in memory, by name. `short_read` makes every fread stop half
// way through the first call and return 0 afterwards.
class MemFiles final : public qvx::QvxFiles {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  bool short_read = false;
  int open_count = 0;
  int close_count = 0;

  MemFiles();
  ~MemFiles();

  qvx::QvxFile* fopen(const char* path, const char* mode) override;
  size_t fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  size_t fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  int fseek(qvx::QvxFile* file, long offset, int origin) override;
  long ftell(qvx::QvxFile* file) override;
  int fclose(qvx::QvxFile* file) override;
  int rename(const char* from, const char* to) override;
  int remove(const char* path) override;

 private:
  struct Open;
  std::vector<std::unique_ptr<Open>> open_;
};

// malloc/free that count, and fail every allocation when asked.
class TestMemory final : public qvx::QvxMemory {
 public:
  bool fail = false;
  int live = 0;
  void* malloc(size_t size) override;
  void free(void* block) override;
};

// A simulated notebook with qvx's environment on it.
struct QvxSim {
  explicit QvxSim(const sim::host::Options& options, uint16_t chip_id = 0x8528);

  testing_support::SimHarness sim;
  testing_support::RecordingConsole console;
  MemFiles files;
  TestMemory memory;
  qvx::QvxEnv env;

  // The flash as it was before the run.
  std::vector<uint8_t> initial;
  std::vector<uint8_t> flash() { return {sim.flash(), sim.flash() + sim.flash_size()}; }
  // EC commands (normal mode) and keyboard-controller commands, in order.
  std::vector<uint8_t> ec_commands();
  std::vector<uint8_t> kbc_commands();
  // SPI opcodes of every transaction, in order.
  std::vector<uint8_t> spi_opcodes();
};

// Options for a machine with preset `preset` whose flash holds a pattern
// that no run writes by chance (so "untouched" can be checked).
sim::host::Options machine_with(const std::string& preset);

// A pseudo-random image of `length` bytes (never all 0xFF).
std::vector<uint8_t> make_image(size_t length, uint32_t seed = 1);

// Presets by their answers: the first whose JEDEC manufacturer (and, when
// not -1, capacity) match; "" when none. The RES form looks for a part that
// answers the JEDEC read with 0 and RES with `res`.
std::string preset_with_jedec(uint8_t manufacturer, int capacity = -1);
std::string preset_with_res_only(uint8_t res_manufacturer);
std::vector<std::string> all_presets();

inline constexpr uint32_t K = 1024;

// The progress mark U+2588 as the console shows it, and n of them.
inline const std::string kMark = "\xE2\x96\x88";
std::string marks(int n);

bool has(const std::string& text, const std::string& part);

// A flash run (`qvx ec.bin ...`) of `image` with these options.
int run_flash(QvxSim& q, const std::vector<uint8_t>& image, qvx::RunOptions options = {});

}  // namespace qvx_test
