/*
 * Backs file, memory and port calls with plain containers and counters, so that a test can force a
 * failure and then inspect what was left behind. A file handle is an Open record cast to the
 * opaque QvxFile type: it holds a name and a position, while the bytes stay in the files map and
 * are looked up by name on each transfer. A handle is valid until fclose erases its record. The
 * vector owns records through pointers, so opening another file does not move those already handed
 * out.
 */
#include "qvx_test_env.h"

#include <stdlib.h>

#include <cstring>

namespace qvxfront_test {

qvx::QvxFile* MemoryFiles::fopen(const char* path, const char* mode) {
  ++open_count;
  const std::string name = path;
  if (fail_open.count(name) != 0) return nullptr;
  auto open = std::make_unique<Open>();
  open->name = name;
  if (std::strcmp(mode, "rb") == 0) {
    if (files.count(name) == 0) return nullptr;
  } else if (std::strcmp(mode, "wb+") == 0) {
    files[name].clear();
    open->writable = true;
  } else {
    return nullptr;
  }
  open_.push_back(std::move(open));
  return reinterpret_cast<qvx::QvxFile*>(open_.back().get());
}

size_t MemoryFiles::fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  auto* open = reinterpret_cast<Open*>(file);
  // The zero test keeps the unsigned count from wrapping to a huge value.
  if (fail_read && count > 0) --count;
  const std::vector<uint8_t>& data = files[open->name];
  size_t items = 0;
  // Only whole items are copied: with size 4 and 10 bytes left, two items move and the position
  // stops at 8.
  while (items < count && open->position + size <= data.size()) {
    std::memcpy(static_cast<uint8_t*>(buffer) + items * size, data.data() + open->position, size);
    open->position += size;
    ++items;
  }
  return items;
}

size_t MemoryFiles::fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) {
  auto* open = reinterpret_cast<Open*>(file);
  if (fail_write || !open->writable) return 0;
  std::vector<uint8_t>& data = files[open->name];
  size_t items = 0;
  // The budget is shared by all files and calls and is spent per item: with 5 bytes left and size
  // 2, two items pass and 1 byte remains.
  for (; items < count && write_budget >= size; ++items) {
    write_budget -= size;
    const auto* from = static_cast<const uint8_t*>(buffer) + items * size;
    if (data.size() < open->position + size) data.resize(open->position + size);
    std::memcpy(data.data() + open->position, from, size);
    open->position += size;
  }
  return items;
}

int MemoryFiles::fseek(qvx::QvxFile* file, long offset, int origin) {
  auto* open = reinterpret_cast<Open*>(file);
  long base = 0;
  if (origin == qvx::QVX_SEEK_CUR) base = static_cast<long>(open->position);
  if (origin == qvx::QVX_SEEK_END) base = static_cast<long>(files[open->name].size());
  if (base + offset < 0) return -1;
  open->position = static_cast<size_t>(base + offset);
  return 0;
}

long MemoryFiles::ftell(qvx::QvxFile* file) {
  if (fail_tell) return -1;
  return static_cast<long>(reinterpret_cast<Open*>(file)->position);
}

int MemoryFiles::fclose(qvx::QvxFile* file) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (reinterpret_cast<qvx::QvxFile*>(it->get()) == file) {
      open_.erase(it);
      return 0;
    }
  }
  return -1;  // not open: a double close shows up as a failure
}

int MemoryFiles::rename(const char* from, const char* to) {
  auto it = files.find(from);
  if (fail_rename || it == files.end()) return -1;
  files[to] = it->second;
  files.erase(from);
  return 0;
}

int MemoryFiles::remove(const char* path) {
  return files.erase(path) == 1 ? 0 : -1;
}

void* CountingMemory::malloc(size_t size) {
  sizes.push_back(size);
  if (fail) return nullptr;
  ++live;
  // The standard malloc may return null for zero bytes; asking for one keeps null meaning failure.
  return ::malloc(size == 0 ? 1 : size);
}

void CountingMemory::free(void* block) {
  if (block == nullptr) return;
  --live;
  ::free(block);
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

Argv::Argv(std::vector<std::string> words) : words_(std::move(words)) {
  // The pointers are taken after the move into words_, because a short string may keep its
  // characters inside the string object itself.
  for (auto& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

}  // namespace qvxfront_test
