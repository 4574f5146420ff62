#pragma once
// A simulated machine as a program's ec::Ports and ec::Clock, for every
// program linked with the simulator (host backend, ecsim serve, the
// simulator-linked UEFI images and port-driver double, tests, benchmarks).
// An access is one machine access (it costs the modelled access time); a
// pause advances modelled time and never sleeps. Observers, logs and
// violations stay with the machine's owner. Freestanding and
// constant-initialisable (attach the machine later) for images that run no
// global constructors.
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

// `Lock` (lock() and unlock(), as std::mutex) is held around every access,
// pause and clock reading; a second thread that touches the machine (the
// host backend's save on an interrupt) takes it too, so it lands between two
// accesses.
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
  struct Held {
    explicit Held(Lock& held) : lock(held) { lock.lock(); }
    ~Held() { lock.unlock(); }
    Lock& lock;
  };

  Machine* machine_ = nullptr;
  [[no_unique_address]] Lock lock_;
};

using MachinePorts = BasicMachinePorts<NoLock>;

}  // namespace sim
