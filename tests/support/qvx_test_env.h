#pragma once
// What the qvx tests run qvx on: in-memory files and an allocator that fail
// on demand, qvx's environment with a recording console over given ports and
// clock, and a simulated notebook with that environment on it. Shared by the
// engine's and the front end's tests.
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ec/clock.h"
#include "ec/ports.h"
#include "qvx/command_line/run_options.h"
#include "qvx/env/qvx_env.h"
#include "sim/host/sim_machine.h"
#include "tests/support/recording_console.h"
#include "tests/support/sim_harness.h"

namespace tests {

// Files held in memory, by name. "rb" opens a file that is there, "wb+" one
// emptied first, "wb+x" only a name not yet taken; qvx uses no other mode,
// so any other is refused. The switches make the calls they name fail.
class MemFiles final : public qvx::QvxFiles {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> fail_open;  // fopen of these names gives null
  bool short_read = false;          // every fread stops half way, and gives 0 afterwards
  bool fail_read = false;           // fread moves one item less than asked
  bool fail_write = false;          // fwrite moves nothing
  bool fail_tell = false;           // ftell gives -1
  size_t write_budget = SIZE_MAX;   // bytes fwrite accepts in all before it stops
  bool fail_rename = false;
  int open_count = 0;   // files opened
  int close_count = 0;  // fclose calls, a double close included

  qvx::QvxFile* fopen(const char* path, const char* mode) override;
  bool exists(const char* path) override;
  size_t fread(void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  size_t fwrite(const void* buffer, size_t size, size_t count, qvx::QvxFile* file) override;
  int fseek(qvx::QvxFile* file, long offset, int origin) override;
  long ftell(qvx::QvxFile* file) override;
  int fclose(qvx::QvxFile* file) override;
  int rename(const char* from, const char* to) override;
  int remove(const char* path) override;

 private:
  struct Open {
    std::vector<uint8_t>* data;
    size_t position = 0;
    bool writable = false;
    bool reads_cut = false;
  };
  std::vector<std::unique_ptr<Open>> open_;
};

// malloc and free that count: `live` is the blocks given minus the frees
// (a free of null counts too, so it shows as a miscount), `sizes` every
// size asked for. `fail` makes every malloc give null.
class TestMemory final : public qvx::QvxMemory {
 public:
  bool fail = false;
  int live = 0;
  std::vector<size_t> sizes;
  void* malloc(size_t size) override;
  void free(void* block) override;
};

// qvx's environment over given ports and clock.
struct TestEnv {
  TestEnv(ec::Ports& ports, ec::Clock& clock, uint64_t wait_budget_us = qvx::QVX_WAIT_BUDGET_US)
      : env(ports, clock, console, files, memory, wait_budget_us) {}
  std::string out() const { return console.output(); }

  tests::RecordingConsole console;
  MemFiles files;
  TestMemory memory;
  qvx::QvxEnv env;
};

// One port access as a test double saw it.
struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
};

// The values written to `port`, in order.
std::vector<uint8_t> writes_to(const std::vector<PortAccess>& accesses, uint16_t port);

// Passes every access on to other ports, and keeps it while `recording`.
class RecordingPorts final : public ec::Ports {
 public:
  RecordingPorts(ec::Ports& inner, bool recording) : recording(recording), inner_(inner) {}
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;
  std::vector<uint8_t> writes_to(uint16_t port) const { return tests::writes_to(accesses, port); }

  bool recording;
  std::vector<PortAccess> accesses;

 private:
  ec::Ports& inner_;
};

// Ports of a machine whose EC channel decodes (0x62/0x66 read 0x00) and
// where nothing else answers; every access is kept.
class DecodingBus final : public ec::Ports {
 public:
  std::vector<PortAccess> accesses;
  uint8_t ec_status = 0x00;
  uint8_t ec_data = 0x00;
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;
};

// A clock for fakes that have no time of their own: every reading moves on
// by one microsecond, so bounded waits end after a known number of reads.
class StepClock final : public ec::Clock {
 public:
  uint64_t now = 0;
  void pause_us(uint32_t us) override { now += us; }
  uint64_t now_us() override { return ++now; }
};

// What differs between a QvxSim of the engine's tests and of the front
// end's.
struct QvxSimSetup {
  // env.chip_id at start: the engine's runs start as if the probe had found
  // this chip; the front end's probe it themselves (0xFFFF: not yet).
  uint16_t chip_id = 0x8528;
  uint64_t wait_budget_us = qvx::QVX_WAIT_BUDGET_US;
  bool record_accesses = false;  // keep every access in QvxSim::ports
};

// The front end's runs: the chip not probed yet, short bounds (a healthy
// simulated EC answers within a few modelled microseconds, so the tests of
// dead channels stay quick), every access kept.
inline constexpr QvxSimSetup kFrontEnd{
    .chip_id = 0xFFFF, .wait_budget_us = 20'000, .record_accesses = true};

// The machine and its ports, made before the environment on them.
struct SimMachinePart {
  SimMachinePart(const sim::Options& options, bool record)
      : sim(options), ports(sim.ports(), record) {}
  tests::SimHarness sim;
  RecordingPorts ports;
};

// A simulated notebook with qvx's environment on it.
struct QvxSim : SimMachinePart, TestEnv {
  explicit QvxSim(const sim::Options& options = {}, const QvxSimSetup& setup = {});

  // The flash as it was before the run.
  std::vector<uint8_t> initial;
  std::vector<uint8_t> flash() { return {sim.flash(), sim.flash() + sim.flash_size()}; }
  // EC commands (normal mode) and keyboard-controller commands, in order.
  std::vector<uint8_t> ec_commands();
  std::vector<uint8_t> kbc_commands();
  // SPI opcodes of every transaction, in order.
  std::vector<uint8_t> spi_opcodes();
};

// Options for a machine with preset `preset`, everything else default (the
// flash erased).
sim::Options preset_options(const std::string& preset);
// Options for a machine with preset `preset` whose flash holds a pattern
// that no run writes by chance (so "untouched" can be checked).
sim::Options machine_with(const std::string& preset);

// A pseudo-random image of `length` bytes (never all 0xFF).
std::vector<uint8_t> make_image(size_t length, uint32_t seed = 1);

inline constexpr uint32_t K = 1024;

// An EC chip identifier as a trace names it ("0x5D1B").
std::string chip_name(uint16_t chip_id);

// n progress marks as the console shows them (qvx.flash.mark in the
// expected texts).
std::string marks(int n);

// `text` without the line ends ("\n", "\r") at either side: the line itself,
// to look for wherever it is printed.
std::string trimmed(const std::string& text);
// The text of an expected-texts slot before its first conversion, trimmed:
// the start of every line it prints.
std::string text_head(const std::string& key);
// The line a stop prints: qvx.stop.line with `head` ("stopped" or
// "time_out") and the wait named by `wait` ("flash_busy"), slots of
// qvx.stop; `reason` is the same without the line ends (qvx.stop.reason).
std::string stop_line(const std::string& head, const std::string& wait);
std::string stop_reason(const std::string& head, const std::string& wait);

bool has(const std::string& text, const std::string& part);

// A flash run (`qvx ec.bin ...`) of `image` with these options.
int run_flash(QvxSim& q, const std::vector<uint8_t>& image, qvx::RunOptions options = {});
// The same on `env`, another environment over q's files (the wire tests'
// has a clock that records).
int run_flash(QvxSim& q, qvx::QvxEnv& env, const std::vector<uint8_t>& image,
              qvx::RunOptions options = {});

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

}  // namespace tests
