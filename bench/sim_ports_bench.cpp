// Port accesses per second through the in-process simulated notebook, for
// plain status polling and for a whole 96 KB update spelled on the wire
// (erase, program, verify through follow mode on the relocated channel).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/host/sim_machine.h"
#include "tests/support/channel_relocation.h"
#include "tests/support/follow_mode_steps.h"

namespace bench {

constexpr uint16_t kData = 0x202;
constexpr uint16_t kCommand = 0x206;

// The follow-mode steps that update() calls (begin, address, put, get) come from the base, which
// takes Driver as its template argument; Driver itself supplies the raw port handshakes.
struct Driver : tests::FollowModeSteps<Driver> {
  explicit Driver(sim::Machine& machine) : m(machine) {}
  sim::Machine& m;
  void sio(uint8_t reg, uint8_t value) {
    m.write(0x2E, reg);
    m.write(0x2F, value);
  }
  void wait_ibf() {
    while (m.read(kCommand) & 0x02) {
    }
  }
  // Waits until bit 0 is clear, so an answer nobody has read makes this spin forever: read every
  // answer before the next send. The second wait_ibf() means the byte has been taken when send()
  // returns.
  void send(uint8_t value) {
    while (m.read(kCommand) & 0x01) {
    }
    wait_ibf();
    m.write(kCommand, value);
    wait_ibf();
  }
  uint8_t receive() {
    while (!(m.read(kCommand) & 0x01)) {
    }
    return m.read(kData);
  }
  // The 96 KB update: 24 sector erases, 384 page programs, a read-back.
  bool update(const std::vector<uint8_t>& image) {
    for (const auto& w : tests::kRelocateChannel) sio(w[0], w[1]);
    send(0xDC);
    while (receive() != 0x33) {
    }
    send(0x91);
    m.pause_us(200000);
    for (uint32_t a = 0; a < 0x18000; a += 0x1000) {
      begin(0x06);
      begin(0x20);
      address(a);
      // The erase poll begins a new status read for each look at bit 0, while the program poll
      // below begins one and keeps reading from it.
      do {
        begin(0x05);
      } while (get() & 0x01);
      send(0x01);
    }
    for (uint32_t a = 0; a < 0x18000; a += 0x100) {
      begin(0x06);
      begin(0x02);
      address(a);
      // The indexing is unchecked, so image must hold at least 0x18000 bytes.
      for (uint32_t j = 0; j < 256; ++j) put(image[a + j]);
      begin(0x05);
      while (get() & 0x01) {
      }
      send(0x01);
    }
    bool ok = true;
    begin(0x03);
    address(0);
    // get() stands before ok in the expression, so a mismatch never short-circuits the read and
    // all 98,304 bytes are fetched.
    for (uint32_t i = 0; i < 0x18000; ++i) ok = (get() == image[i]) && ok;
    send(0x01);
    send(0x05);
    send(0xFC);
    m.pause_us(200000);
    if (ok) send(0xA0);
    for (const auto& w : tests::kRestoreChannel) sio(w[0], w[1]);
    return ok;
  }
};

void BM_StatusPoll(benchmark::State& state) {
  auto sim = sim::SimMachine::create({});
  sim::Machine& m = sim->machine();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(m.read(0x66));
  }
  state.counters["accesses/s"] =
      benchmark::Counter(static_cast<double>(m.access_count()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatusPoll);

void BM_Update96K(benchmark::State& state) {
  std::vector<uint8_t> image(0x18000);
  // The shifted term makes neighbouring pages differ: i = 256 gives 1792 + 1, stored as 0x01,
  // where i * 7 alone would give 0x00 and repeat the same page throughout.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  uint64_t accesses = 0;
  uint64_t modelled_us = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = sim::SimMachine::create({});
    sim::Machine& m = sim->machine();
    if (state.range(0) == 0) m.set_observer(nullptr);  // no recorder at all
    Driver driver(m);
    state.ResumeTiming();
    if (!driver.update(image) || m.violation_count() != 0) state.SkipWithError("update failed");
    // Accesses add up over the iterations and are divided by them below, whereas the modelled time
    // is overwritten and reports the last run.
    accesses += m.access_count();
    modelled_us = m.now_us();
  }
  state.counters["accesses/s"] =
      benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate);
  state.counters["accesses/run"] = static_cast<double>(accesses) / state.iterations();
  state.counters["modelled_s"] = static_cast<double>(modelled_us) / 1e6;
}
BENCHMARK(BM_Update96K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace bench
