#pragma once
// The machine's shared clock, access counter and outlet for events and
// violations; every part of the model reports through one of these.
#include <stdint.h>

#include "sim/core/events.h"

namespace sim {

class Reporter {
 public:
  void set_observer(Observer* observer) { observer_ = observer; }
  Observer* observer() const { return observer_; }

  uint64_t now_ns() const { return now_ns_; }
  // The modelled clock stops at its end instead of wrapping to 0.
  void advance_ns(uint64_t ns) { now_ns_ = ns > UINT64_MAX - now_ns_ ? UINT64_MAX : now_ns_ + ns; }
  uint64_t access_number() const { return access_number_; }
  void next_access() { ++access_number_; }
  uint64_t violation_count() const { return violation_count_; }

  // The count goes up even with no observer attached, so violation_count() does not depend on who
  // listens.
  void violation(ViolationKind kind, uint32_t detail) {
    ++violation_count_;
    if (observer_) observer_->on_violation(Violation{access_number_, kind, detail});
  }
  void event(EventKind kind, uint8_t a, uint8_t b = 0, uint16_t port = 0, uint32_t address = 0,
             uint32_t count = 0) {
    if (observer_) observer_->on_event(Event{access_number_, kind, a, b, port, address, count});
  }
  void access(uint16_t port, uint8_t value, bool write) {
    if (observer_) observer_->on_access(Access{access_number_, now_ns_, port, value, write});
  }

  // The observer pointer is left out: loading a state keeps the observer that is already attached.
  template <class V>
  void visit(V& v) {
    v("now_ns", now_ns_);
    v("accesses", access_number_);
    v("violations", violation_count_);
  }

 private:
  Observer* observer_ = nullptr;
  uint64_t now_ns_ = 0;
  uint64_t access_number_ = 0;
  uint64_t violation_count_ = 0;
};

}  // namespace sim
