// The EC channel handshake, with every status wait bounded.
#include "ec/handshake.h"

namespace ec {

EfiStatus EcChannel::wait(StatusWait what) {
  if (stopped_) return EFI_ABORTED;
  const uint16_t port = static_cast<uint16_t>(where_.status);
  const uint8_t mask = what == StatusWait::ibf_clear ? ibf_mask_ : obf_mask_;
  const bool want_set = what == StatusWait::obf_set;
  auto satisfied = [&](uint8_t status) { return ((status & mask) != 0) == want_set; };

  // The usual case answers at once: only a wait that goes on asks the clock.
  if (satisfied(ports_.read(port))) return EFI_SUCCESS;
  uint32_t reads = 1;
  const bool timed = policy_.bound.max_us != 0;
  Deadline deadline(clock_, timed ? policy_.bound.max_us : 0);
  for (;;) {
    if (policy_.bound.max_reads != 0 && reads >= policy_.bound.max_reads) break;
    if (timed && deadline.expired()) break;
    if (satisfied(ports_.read(port))) return EFI_SUCCESS;
    ++reads;
  }
  failure_ = WaitFailure{true, port, mask, want_set};
  if (policy_.stop_after_timeout) stopped_ = true;
  return EFI_TIMEOUT;
}

EfiStatus EcChannel::send(uint8_t value) {
  EfiStatus status = wait(StatusWait::obf_clear);
  if (status != EFI_SUCCESS) return status;
  status = wait(StatusWait::ibf_clear);
  if (status != EFI_SUCCESS) return status;
  ports_.write(static_cast<uint16_t>(where_.command), value);
  ++written_;
  return wait(StatusWait::ibf_clear);
}

EfiStatus EcChannel::read(uint8_t& value) {
  const EfiStatus status = wait(StatusWait::obf_set);
  if (status != EFI_SUCCESS) return status;
  value = ports_.read(static_cast<uint16_t>(where_.data));
  return EFI_SUCCESS;
}

}  // namespace ec
