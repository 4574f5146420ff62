/*
 * Runs the engine against a simulated machine without touching a real disk: file calls work on
 * byte vectors in a map, allocations are counted, and the environment ties both to the simulator's
 * ports and clock. A test picks a chip preset, builds the machine with a known flash pattern, puts
 * an image in the map and starts a run. Afterwards it compares the flash with the copy taken at
 * construction and reads the commands back from the simulator's recorder.
 */
#include "tests/unit/qvxengine/qvx_test_env.h"

#include <cstdlib>
#include <cstring>

#include "sim/core/chip_table.h"
#include "vendorutil/engine/flash_mode.h"

namespace qvx_test {

struct MemFiles::Open {
  // Points into the map's own vector, so writes show in `files` before any close. Map nodes stay
  // put when other names are added, but the entry must outlive the handle.
  std::vector<uint8_t>* data;
  long position = 0;
  bool reads_cut = false;
};

// Defined here because destroying the unique_ptrs needs the complete Open type, which the header
// only declares.
MemFiles::MemFiles() = default;
MemFiles::~MemFiles() = default;

qvx::QvxFile* MemFiles::fopen(const char* path, const char* mode) {
  const std::string m = mode;
  auto it = files.find(path);
  if (m == "rb") {
    if (it == files.end()) return nullptr;
  } else {
    // Any mode but "rb" creates the file or empties an existing one.
    files[path].clear();
    it = files.find(path);
  }
  ++open_count;
  open_.push_back(std::make_unique<Open>(Open{&it->second}));
  return reinterpret_cast<qvx::QvxFile*>(open_.back().get());
}

size_t MemFiles::fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  auto* f = reinterpret_cast<Open*>(file);
  if (f->reads_cut) return 0;
  size_t want = size * count;
  const size_t left = f->data->size() - static_cast<size_t>(f->position);
  if (want > left) want = left;
  // With 100 bytes wanted, the first call yields 50 and later ones 0. The cut belongs to the
  // handle, so reopening the file starts afresh.
  if (short_read) {
    want /= 2;
    f->reads_cut = true;
  }
  std::memcpy(buffer, f->data->data() + f->position, want);
  f->position += static_cast<long>(want);
  // Counts whole elements only: with size 4 and 10 bytes left, 10 are copied and 2 is returned.
  return size == 0 ? 0 : want / size;
}

size_t MemFiles::fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  auto* f = reinterpret_cast<Open*>(file);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const size_t n = size * count;
  // Grows the file only when the write passes its end, so overwriting the middle keeps the tail.
  if (f->data->size() < static_cast<size_t>(f->position) + n) f->data->resize(f->position + n);
  std::memcpy(f->data->data() + f->position, bytes, n);
  f->position += static_cast<long>(n);
  return count;
}

int MemFiles::fseek(qvx::QvxFile* file, long offset, int origin) {
  auto* f = reinterpret_cast<Open*>(file);
  long base = origin == qvx::QVX_SEEK_SET   ? 0
              : origin == qvx::QVX_SEEK_CUR ? f->position
                                            : static_cast<long>(f->data->size());
  if (base + offset < 0) return -1;
  f->position = base + offset;
  return 0;
}

long MemFiles::ftell(qvx::QvxFile* file) {
  return reinterpret_cast<Open*>(file)->position;
}

int MemFiles::fclose(qvx::QvxFile* file) {
  // Counted even when the handle is unknown and -1 is returned.
  ++close_count;
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (reinterpret_cast<qvx::QvxFile*>(it->get()) == file) {
      open_.erase(it);
      return 0;
    }
  }
  return -1;
}

int MemFiles::rename(const char* from, const char* to) {
  auto it = files.find(from);
  if (it == files.end()) return -1;
  files[to] = it->second;
  files.erase(from);
  return 0;
}

int MemFiles::remove(const char* path) {
  return files.erase(path) == 1 ? 0 : -1;
}

void* TestMemory::malloc(size_t size) {
  if (fail) return nullptr;
  ++live;
  // A zero-size request still takes one byte, so null comes back only for a failure.
  return std::malloc(size == 0 ? 1 : size);
}

void TestMemory::free(void* block) {
  --live;
  std::free(block);
}

QvxSim::QvxSim(const sim::host::Options& options, uint16_t chip_id)
    : sim(options), env(sim.ports(), sim.clock(), console, files, memory) {
  env.ChipID = chip_id;
  // Taken before any run, as the baseline for "untouched" checks.
  initial = flash();
}

std::vector<uint8_t> QvxSim::ec_commands() {
  std::vector<uint8_t> out;
  for (const sim::Event& e : sim.recorder().events_of(sim::EventKind::kEcCommand)) {
    // 0xFC and 0xFE are kept whatever `b` holds; other commands need `b` to be 0.
    if (e.b == 0 || e.a == 0xFC || e.a == 0xFE) out.push_back(e.a);
  }
  return out;
}

std::vector<uint8_t> QvxSim::kbc_commands() {
  std::vector<uint8_t> out;
  for (const sim::Event& e : sim.recorder().events_of(sim::EventKind::kKbcCommand)) {
    out.push_back(e.a);
  }
  return out;
}

std::vector<uint8_t> QvxSim::spi_opcodes() {
  std::vector<uint8_t> out;
  for (const sim::Event& e : sim.recorder().events_of(sim::EventKind::kSpiTransaction)) {
    out.push_back(e.a);
  }
  return out;
}

sim::host::Options machine_with(const std::string& preset) {
  sim::host::Options options;
  options.preset = preset;
  const sim::ChipPreset* chip =
      preset.empty() ? sim::default_chip_preset() : sim::find_chip_preset(preset.c_str());
  const uint32_t size = chip != nullptr ? chip->size : 0x20000;
  options.image_bytes.resize(size);
  for (uint32_t i = 0; i < size; ++i) {
    // i * 7 repeats every 256 bytes, so i >> 8 is mixed in to make neighbouring pages differ:
    // offset 0 holds 0x5A, offset 256 holds 0x5B.
    options.image_bytes[i] = static_cast<uint8_t>(0x5A ^ (i >> 8) ^ (i * 7));
  }
  return options;
}

std::vector<uint8_t> make_image(size_t length, uint32_t seed) {
  std::vector<uint8_t> image(length);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods. The
    // same seed gives the same image.
    image[i] = static_cast<uint8_t>(x >> 16);
  }
  return image;
}

std::string preset_with_jedec(uint8_t manufacturer, int capacity) {
  size_t count = 0;
  const sim::ChipPreset* presets = sim::chip_presets(&count);
  for (size_t i = 0; i < count; ++i) {
    if (presets[i].jedec[0] != manufacturer) continue;
    if (capacity >= 0 && presets[i].jedec[2] != capacity) continue;
    return presets[i].name;
  }
  return "";
}

std::string preset_with_res_only(uint8_t res_manufacturer) {
  size_t count = 0;
  const sim::ChipPreset* presets = sim::chip_presets(&count);
  for (size_t i = 0; i < count; ++i) {
    // The length check keeps a part without a RES answer from matching on its unused bytes.
    if (presets[i].jedec[0] == 0 && presets[i].res_length > 0 &&
        presets[i].res[0] == res_manufacturer) {
      return presets[i].name;
    }
  }
  return "";
}

std::vector<std::string> all_presets() {
  size_t count = 0;
  const sim::ChipPreset* presets = sim::chip_presets(&count);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.push_back(presets[i].name);
  return names;
}

std::string marks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kMark;
  return s;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int run_flash(QvxSim& q, const std::vector<uint8_t>& image, qvx::RunOptions options) {
  q.files.files["ec.bin"] = image;
  // `options` is a copy, so the caller's switches are kept and only the image fields are
  // overridden.
  options.ImagePath = "ec.bin";
  options.ImageGiven = true;
  return qvx::iFlashMode(q.env, options);
}

}  // namespace qvx_test
