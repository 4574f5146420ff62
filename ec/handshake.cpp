// The EC channel handshake, with every status wait bounded.
#include "ec/handshake.h"

namespace ec {

// The only place that reads the status port. It keeps every byte it sees, so last_status() also
// shows the value that made a wait fail.
bool EcChannel::satisfied(uint16_t port, uint8_t mask, bool want_set) {
  last_status_ = ports_.read(port);
  return ((last_status_ & mask) != 0) == want_set;
}

// Reads the status port until the bit shows as wanted or the bound runs out.
bool EcChannel::answered(uint16_t port, uint8_t mask, bool want_set) {
  if (policy_.shape == WaitShape::last_look) {
    Deadline deadline(clock_, policy_.bound.max_us);
    for (;;) {
      if (satisfied(port, mask, want_set)) return true;
      if (deadline.expired()) return satisfied(port, mask, want_set);
    }
  }
  // The usual case answers at once: only a wait that goes on asks the clock.
  if (satisfied(port, mask, want_set)) return true;
  // The free read above counts towards the bound: with max_reads 65,536 the port is read exactly
  // 65,536 times before the wait gives up. A policy of this shape needs at least one nonzero
  // bound, or an unanswered wait never ends.
  uint32_t reads = 1;
  const bool timed = policy_.bound.max_us != 0;
  Deadline deadline(clock_, timed ? policy_.bound.max_us : 0);
  for (;;) {
    if (policy_.bound.max_reads != 0 && reads >= policy_.bound.max_reads) return false;
    if (timed && deadline.expired()) return false;
    if (satisfied(port, mask, want_set)) return true;
    ++reads;
  }
}

// Every handshake step goes through here, so time-outs are recorded and the channel stopped in one
// place. The recorded failure stays after resume(), until another wait runs out.
EfiStatus EcChannel::wait(StatusWait what) {
  if (stopped_) return EFI_ABORTED;
  const uint16_t port = static_cast<uint16_t>(where_.status);
  const uint8_t mask = what == StatusWait::ibf_clear ? ibf_mask_ : obf_mask_;
  const bool want_set = what == StatusWait::obf_set;
  if (answered(port, mask, want_set)) return EFI_SUCCESS;
  failure_ = WaitFailure{true, port, mask, want_set};
  if (policy_.stop_after_timeout) stopped_ = true;
  return EFI_TIMEOUT;
}

EfiStatus EcChannel::send(uint8_t value) {
  // Each failed wait returns at once, so the command is not written after a time-out.
  EfiStatus status = policy_.obf_clear_before_send ? wait(StatusWait::obf_clear) : EFI_SUCCESS;
  if (status != EFI_SUCCESS) return status;
  status = wait(StatusWait::ibf_clear);
  if (status != EFI_SUCCESS) return status;
  return write_command(value);
}

EfiStatus EcChannel::write_command(uint8_t value) {
  if (stopped_) return EFI_ABORTED;
  ports_.write(static_cast<uint16_t>(where_.command), value);
  // Counted before the wait: a time-out returned from here means the byte has already gone out.
  ++written_;
  return wait(StatusWait::ibf_clear);
}

// Operands do not count towards written().
EfiStatus EcChannel::write_data(uint8_t value) {
  if (stopped_) return EFI_ABORTED;
  ports_.write(static_cast<uint16_t>(where_.data), value);
  return wait(StatusWait::ibf_clear);
}

EfiStatus EcChannel::read(uint8_t& value) {
  const EfiStatus status = wait(StatusWait::obf_set);
  if (status != EFI_SUCCESS) return status;
  value = ports_.read(static_cast<uint16_t>(where_.data));
  return EFI_SUCCESS;
}

}  // namespace ec
