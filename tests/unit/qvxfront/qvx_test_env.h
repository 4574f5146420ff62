#pragma once
// What the qvx front-end tests run on: a recording console, in-memory files
// and an allocator that fail on demand, and a QvxEnv over given ports.
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ec/clock.h"
#include "ec/ports.h"
#include "support/recording_console.h"
#include "vendorutil/engine/qvx_env.h"

namespace qvxfront_test {

// Files by name in memory. `fail_*` make the named calls fail.
class MemoryFiles final : public qvx::QvxFiles {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> fail_open;
  bool fail_read = false;   // fread moves one item less than asked
  bool fail_write = false;  // fwrite moves nothing
  bool fail_tell = false;
  size_t write_budget = SIZE_MAX;  // bytes fwrite accepts in all before it stops
  bool fail_rename = false;
  int open_count = 0;

  qvx::QvxFile* fopen(const char* path, const char* mode) override;
  size_t fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  size_t fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  int fseek(qvx::QvxFile* file, long offset, int origin) override;
  long ftell(qvx::QvxFile* file) override;
  int fclose(qvx::QvxFile* file) override;
  int rename(const char* from, const char* to) override;
  int remove(const char* path) override;

 private:
  struct Open {
    std::string name;
    size_t position = 0;
    bool writable = false;
  };
  std::vector<std::unique_ptr<Open>> open_;
};

class CountingMemory final : public qvx::QvxMemory {
 public:
  bool fail = false;
  int live = 0;
  std::vector<size_t> sizes;
  void* malloc(size_t size) override;
  void free(void* block) override;
};

// A clock for fakes that have no time of their own: every reading moves on
// by one microsecond, so bounded waits end after a known number of reads.
class StepClock final : public ec::Clock {
 public:
  uint64_t now = 0;
  void pause_us(uint32_t us) override { now += us; }
  uint64_t now_us() override { return ++now; }
};

// Ports of a machine whose EC channel decodes (0x62/0x66 read 0x00) and
// where nothing else answers; every access is recorded.
class DecodingBus final : public ec::Ports {
 public:
  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
  };
  std::vector<Access> accesses;
  uint8_t ec_status = 0x00;
  uint8_t ec_data = 0x00;
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;
};

struct TestEnv {
  explicit TestEnv(ec::Ports& ports, ec::Clock& clock)
      : env(ports, clock, console, files, memory) {}
  testing_support::RecordingConsole console;
  MemoryFiles files;
  CountingMemory memory;
  qvx::QvxEnv env;
};

// argv from words; argv[argc] is null as the C entry has it.
class Argv {
 public:
  explicit Argv(std::vector<std::string> words);
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace qvxfront_test

namespace qvxfront_test {

// Records every access on its way to other ports.
class RecordingPorts final : public ec::Ports {
 public:
  explicit RecordingPorts(ec::Ports& inner) : inner_(inner) {}
  struct Access {
    bool write;
    uint16_t port;
    uint8_t value;
  };
  std::vector<Access> accesses;
  uint8_t read(uint16_t port) override {
    const uint8_t value = inner_.read(port);
    accesses.push_back({false, port, value});
    return value;
  }
  void write(uint16_t port, uint8_t value) override {
    accesses.push_back({true, port, value});
    inner_.write(port, value);
  }
  // The values written to `port`, in order.
  std::vector<uint8_t> writes_to(uint16_t port) const {
    std::vector<uint8_t> out;
    for (const auto& a : accesses) {
      if (a.write && a.port == port) out.push_back(a.value);
    }
    return out;
  }

 private:
  ec::Ports& inner_;
};

}  // namespace qvxfront_test
