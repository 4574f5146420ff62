#pragma once
// The simulated notebook as the EC library sees a platform: one object that
// is both the ec::Ports and the ec::Clock of a sim::Machine. Each access is
// one machine access (it costs the machine's modelled access time); a pause
// advances modelled time and never sleeps, and the clock reads modelled
// time, so a bounded wait on a stuck bit ends after the same modelled time
// on every run. Observers, logs and violations stay the machine's: whoever
// owns the machine sets them.
//
// Every program linked with the simulator uses this one adapter: the host
// backend (sim:DIR), the simulator-linked UEFI images and port-driver double,
// the tests and the benchmarks. Freestanding, and constant-initialisable
// (attach the machine later) for images that run no global constructors.
#include <stdint.h>

#include "ec/clock.h"
#include "ec/ports.h"
#include "sim/core/machine.h"

namespace sim {

// The machine is used from one thread only.
struct NoLock {
  constexpr void lock() {}
  constexpr void unlock() {}
};

// `Lock` (lock() and unlock(), as std::mutex has them) is held around every
// access, pause and clock reading. A user that touches the machine from a
// second thread (the host backend saves it on an interrupt) takes the same
// lock, so that lands between two accesses, never inside one.
template <class Lock>
class BasicMachinePorts final : public ec::Ports, public ec::Clock {
 public:
  constexpr BasicMachinePorts() = default;
  explicit BasicMachinePorts(Machine& machine) : machine_(&machine) {}
  BasicMachinePorts(const BasicMachinePorts&) = delete;
  BasicMachinePorts& operator=(const BasicMachinePorts&) = delete;

  void attach(Machine* machine) { machine_ = machine; }
  Lock& lock() { return lock_; }

  uint8_t read(uint16_t port) override {
    const Held held(lock_);
    return machine_->read(port);
  }
  void write(uint16_t port, uint8_t value) override {
    const Held held(lock_);
    machine_->write(port, value);
  }
  void pause_us(uint32_t microseconds) override {
    const Held held(lock_);
    machine_->pause_us(microseconds);
  }
  uint64_t now_us() override {
    const Held held(lock_);
    return machine_->now_us();
  }

 private:
  // std::lock_guard is not freestanding.
  class Held {
   public:
    explicit Held(Lock& lock) : lock_(lock) { lock_.lock(); }
    ~Held() { lock_.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    Lock& lock_;
  };

  Machine* machine_ = nullptr;
  [[no_unique_address]] Lock lock_;
};

using MachinePorts = BasicMachinePorts<NoLock>;

}  // namespace sim
