/*
 * Gives qvx surroundings that a test controls: files in memory, a counting allocator, ports that
 * record, and a simulated notebook joined to them. A flash run goes through run_flash(), which
 * puts the image among the in-memory files and calls flash_mode() on an environment; the test can
 * then read the recorded accesses, the simulator's events and the files. The helpers towards the
 * end build flash patterns, images and the texts to look for in the output.
 */
#include "tests/support/qvx_test_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvx/modes/flash_mode.h"
#include "tests/support/expected_texts.h"

namespace tests {

qvx::QvxFile* MemFiles::fopen(const char* path, const char* mode) {
  const std::string name = path;
  if (fail_open.count(name) != 0) return nullptr;
  const bool only_new = std::strcmp(mode, "wb+x") == 0;
  const bool writable = only_new || std::strcmp(mode, "wb+") == 0;
  if (!writable && std::strcmp(mode, "rb") != 0) return nullptr;
  auto it = files.find(name);
  if (only_new && it != files.end()) return nullptr;
  if (writable) {
    it = files.insert_or_assign(name, std::vector<uint8_t>{}).first;
  } else if (it == files.end()) {
    return nullptr;
  }
  ++open_count;
  // The handle is the address of an Open, which stays put when open_ grows because a unique_ptr
  // holds it. Its data pointer leads to the map's own vector, which later insertions do not move
  // but erasing the name destroys, so a file has to be closed before it is removed or renamed.
  open_.push_back(std::make_unique<Open>(Open{&it->second, 0, writable, false}));
  return reinterpret_cast<qvx::QvxFile*>(open_.back().get());
}

bool MemFiles::exists(const char* path) {
  return files.count(path) != 0;
}

size_t MemFiles::fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  auto* open = reinterpret_cast<Open*>(file);
  // A size of zero has to leave here, before the division below.
  if (open->reads_cut || size == 0) return 0;
  if (fail_read && count > 0) --count;
  // Whole items only: with 10 bytes left and a size of 4, two items are read and the position
  // stops 2 bytes before the end.
  const size_t whole = (open->data->size() - open->position) / size;
  size_t items = count < whole ? count : whole;
  if (short_read) {
    items /= 2;
    // Kept per open file, so a file opened again can be read again.
    open->reads_cut = true;
  }
  std::memcpy(buffer, open->data->data() + open->position, items * size);
  open->position += items * size;
  return items;
}

size_t MemFiles::fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  auto* open = reinterpret_cast<Open*>(file);
  if (fail_write || !open->writable) return 0;
  std::vector<uint8_t>& data = *open->data;
  size_t items = 0;
  // The budget is shared by all files and spent in whole items: with 10 bytes left, three items of
  // 4 write two and leave 2.
  for (; items < count && write_budget >= size; ++items) {
    write_budget -= size;
    const auto* from = static_cast<const uint8_t*>(buffer) + items * size;
    // Grows the file only when the item runs past its end; a gap left by an fseek() beyond the end
    // is filled with zeros.
    if (data.size() < open->position + size) data.resize(open->position + size);
    std::memcpy(data.data() + open->position, from, size);
    open->position += size;
  }
  return items;
}

int MemFiles::fseek(qvx::QvxFile* file, long offset, int origin) {
  auto* open = reinterpret_cast<Open*>(file);
  long base = 0;
  if (origin == qvx::QVX_SEEK_CUR) base = static_cast<long>(open->position);
  if (origin == qvx::QVX_SEEK_END) base = static_cast<long>(open->data->size());
  // A target before the start fails and leaves the position as it was.
  if (base + offset < 0) return -1;
  open->position = static_cast<size_t>(base + offset);
  return 0;
}

long MemFiles::ftell(qvx::QvxFile* file) {
  if (fail_tell) return -1;
  return static_cast<long>(reinterpret_cast<Open*>(file)->position);
}

int MemFiles::fclose(qvx::QvxFile* file) {
  ++close_count;
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (reinterpret_cast<qvx::QvxFile*>(it->get()) == file) {
      // The return has to follow at once, since erase() invalidates the iterator.
      open_.erase(it);
      return 0;
    }
  }
  return -1;  // not open: a double close shows up as a failure
}

int MemFiles::rename(const char* from, const char* to) {
  auto it = files.find(from);
  if (fail_rename || it == files.end()) return -1;
  // Replaces a file already named `to`. The copy comes before the erase, which destroys the entry
  // `it` points to.
  files[to] = it->second;
  files.erase(from);
  return 0;
}

int MemFiles::remove(const char* path) {
  return files.erase(path) == 1 ? 0 : -1;
}

void* TestMemory::malloc(size_t size) {
  sizes.push_back(size);
  if (fail) return nullptr;
  ++live;
  // std::malloc(0) may give null; asking for one byte instead keeps null as the sign of a failure.
  return std::malloc(size == 0 ? 1 : size);
}

void TestMemory::free(void* block) {
  --live;
  std::free(block);
}

std::vector<uint8_t> writes_to(const std::vector<PortAccess>& accesses, uint16_t port) {
  std::vector<uint8_t> out;
  for (const PortAccess& a : accesses) {
    if (a.write && a.port == port) out.push_back(a.value);
  }
  return out;
}

uint8_t RecordingPorts::read(uint16_t port) {
  const uint8_t value = inner_.read(port);
  // Recorded after the inner read, which supplies the value; write() records before it passes the
  // access on.
  if (recording) accesses.push_back({false, port, value});
  return value;
}

void RecordingPorts::write(uint16_t port, uint8_t value) {
  if (recording) accesses.push_back({true, port, value});
  inner_.write(port, value);
}

uint8_t DecodingBus::read(uint16_t port) {
  uint8_t value = 0xFF;
  if (port == 0x66) value = ec_status;
  if (port == 0x62) value = ec_data;
  accesses.push_back({false, port, value});
  return value;
}

void DecodingBus::write(uint16_t port, uint8_t value) {
  accesses.push_back({true, port, value});
}

QvxSim::QvxSim(const sim::Options& options, const QvxSimSetup& setup)
    : SimMachinePart(options, setup.record_accesses),
      TestEnv(ports, sim.clock(), setup.wait_budget_us) {
  env.chip_id = setup.chip_id;
  initial = flash();
}

std::vector<uint8_t> QvxSim::ec_commands() {
  std::vector<uint8_t> out;
  for (const sim::Event& e : sim.recorder().events_of(sim::EventKind::kEcCommand)) {
    // 0xFC and 0xFE are kept whatever `b` holds; the other commands only when it is zero.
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

sim::Options preset_options(const std::string& preset) {
  sim::Options options;
  options.preset = preset;
  return options;
}

sim::Options machine_with(const std::string& preset) {
  sim::Options options = preset_options(preset);
  const sim::ChipPreset* chip =
      preset.empty() ? sim::default_chip_preset() : sim::find_chip_preset(preset.c_str());
  // A name with no chip preset gets 128 KB.
  const uint32_t size = chip != nullptr ? chip->size : 0x20000;
  options.image_bytes.resize(size);
  for (uint32_t i = 0; i < size; ++i) {
    // Byte 0 is 0x5A, byte 1 is 0x5D and byte 256 is 0x5B, so neighbouring 256-byte pages differ.
    // The pattern starts over every 64 KB.
    options.image_bytes[i] = static_cast<uint8_t>(0x5A ^ (i >> 8) ^ (i * 7));
  }
  return options;
}

// A linear congruential generator modulo 2^32: the same seed gives the same bytes, and a shorter
// image is the start of a longer one.
std::vector<uint8_t> make_image(size_t length, uint32_t seed) {
  std::vector<uint8_t> image(length);
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the lowest bits of such a generator repeat after a few steps.
    image[i] = static_cast<uint8_t>(x >> 16);
  }
  return image;
}

std::string marks(int n) {
  const std::string& mark = texts::raw("qvx.flash.mark");
  std::string s;
  // Appended as a string because one mark can be several bytes of UTF-8; with n zero or negative
  // the result is empty.
  for (int i = 0; i < n; ++i) s += mark;
  return s;
}

std::string chip_name(uint16_t chip_id) {
  // Six characters and the terminator take 7 bytes. Small ids are padded, so 0x1B becomes
  // "0x001B".
  char name[8];
  std::snprintf(name, sizeof name, "0x%04X", chip_id);
  return name;
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of("\n\r");
  if (first == std::string::npos) return "";
  // For "\r\nab \n" first is 2 and the last kept index is 4, so the length is 4 + 1 - 2 = 3 and
  // the result "ab ", its space included.
  return text.substr(first, text.find_last_not_of("\n\r") + 1 - first);
}

std::string text_head(const std::string& key) {
  const std::string& text = texts::raw(key);
  // Without a '%', find() gives npos and substr() keeps the whole text.
  return trimmed(text.substr(0, text.find('%')));
}

std::string stop_line(const std::string& head, const std::string& wait) {
  return texts::printed("qvx.stop.line", texts::raw("qvx.stop." + head).c_str(),
                        texts::raw("qvx.stop." + wait).c_str());
}

std::string stop_reason(const std::string& head, const std::string& wait) {
  return texts::printed("qvx.stop.reason", texts::raw("qvx.stop." + head).c_str(),
                        texts::raw("qvx.stop." + wait).c_str());
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int run_flash(QvxSim& q, const std::vector<uint8_t>& image, qvx::RunOptions options) {
  return run_flash(q, q.env, image, options);
}

int run_flash(QvxSim& q, qvx::QvxEnv& env, const std::vector<uint8_t>& image,
              qvx::RunOptions options) {
  // The image goes into q's files, so `env` has to read from those too. It replaces an earlier
  // ec.bin, and the image settings in the caller's options are overwritten.
  q.files.files["ec.bin"] = image;
  options.image_path = "ec.bin";
  options.image_given = true;
  return qvx::flash_mode(env, options);
}

Argv::Argv(std::vector<std::string> words) : words_(std::move(words)) {
  // words_ is complete by now and does not grow afterwards, which keeps the pointers into its
  // strings valid.
  for (auto& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

}  // namespace tests
