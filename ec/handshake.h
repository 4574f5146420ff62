#pragma once
// The EC channel handshake: ec_send_command, ec_read_data, wait_ibf_clear.
//
// One body serves every program; what differs is the bound of a status
// wait, how a wait spends it, what the channel does once a wait has run out,
// and whether a command waits for OBF clear first. Each program spells its
// own ChannelPolicy in its own folder (trellictool/run_form.cpp,
// trellictool_uefi/run_form.cpp, qvx/env/qvx_env.h); a channel that stops
// after a time-out returns EFI_ABORTED from every later send or read
// without touching a port, until resume().
#include <stdint.h>

#include "ec/clock.h"
#include "ec/efi_status.h"
#include "ec/port_context.h"
#include "ec/ports.h"

namespace ec {

// How long one status wait may last: a number of reads, a Clock time, or
// both (whichever runs out first). Zero means "no bound of this kind".
struct WaitBound {
  uint32_t max_reads;
  uint64_t max_us;
};

enum class StatusWait : uint8_t { obf_clear, ibf_clear, obf_set };

// The last status wait that ran out: which port, which bit, set or clear.
struct WaitFailure {
  bool happened = false;
  uint16_t port = 0;
  uint8_t mask = 0;
  bool wanted_set = false;
  const char* bit_name() const { return mask == OBF ? "OBF" : "IBF"; }
};

// How a status wait spends its bound.
enum class WaitShape : uint8_t {
  // The first read answers without asking the clock; the bound counts from
  // there, and a wait ends as soon as its bound has run out.
  first_read_free,
  // The time bound counts from before the first read, and a wait whose
  // deadline passed reads the status once more, so a deadline that runs out
  // between two reads never turns a late answer into a failure. Only the
  // time bound (max_us) applies.
  last_look,
};

// Every field spelled by the program: none has a default.
struct ChannelPolicy {
  WaitBound bound;
  bool stop_after_timeout;
  // Whether send() waits for OBF clear before its IBF wait.
  bool obf_clear_before_send;
  WaitShape shape;
};

class EcChannel {
 public:
  // `where` is read on every access, so a caller that changes it (the UEFI
  // port variables) moves the channel.
  EcChannel(Ports& ports, Clock& clock, const ChannelPorts& where, ChannelPolicy policy,
            uint8_t obf_mask = OBF, uint8_t ibf_mask = IBF)
      : ports_(ports),
        clock_(clock),
        where_(where),
        policy_(policy),
        obf_mask_(obf_mask),
        ibf_mask_(ibf_mask) {}

  EfiStatus wait(StatusWait what);
  // ec_send_command: OBF clear (a waiting byte is not drained; only when
  // the policy says so), IBF clear, then write_command.
  EfiStatus send(uint8_t value);
  // The command port write and the IBF wait after it, for a caller that has
  // just seen IBF clear itself.
  EfiStatus write_command(uint8_t value);
  // The operand of a command: the data port write and the IBF wait after it.
  EfiStatus write_data(uint8_t value);
  // ec_read_data: OBF set, then the data port. On a time-out the byte is
  // left unchanged and the data port is not read.
  EfiStatus read(uint8_t& value);

  // True once a wait ran out on a channel that stops after a time-out, or
  // once stop() was called.
  bool stopped() const { return stopped_; }
  // Stops the channel for a reason of the caller's (a poll that ran out, a
  // byte that must not be answered): as after a time-out, without a failure.
  void stop() { stopped_ = true; }
  // Lets a stopped channel try again (leaving flash mode after a failure).
  void resume() { stopped_ = false; }
  // From now on the first wait that runs out stops the channel, whatever
  // the policy said.
  void stop_after_timeout() { policy_.stop_after_timeout = true; }
  const WaitFailure& last_failure() const { return failure_; }
  // The status byte the last status read showed.
  uint8_t last_status() const { return last_status_; }
  const ChannelPorts& where() const { return where_; }
  // Bytes written to the command port so far.
  uint32_t written() const { return written_; }

  Ports& ports() { return ports_; }
  Clock& clock() { return clock_; }

 private:
  bool satisfied(uint16_t port, uint8_t mask, bool want_set);
  bool answered(uint16_t port, uint8_t mask, bool want_set);

  Ports& ports_;
  Clock& clock_;
  const ChannelPorts& where_;
  ChannelPolicy policy_;
  uint8_t obf_mask_;
  uint8_t ibf_mask_;
  bool stopped_ = false;
  uint8_t last_status_ = 0;
  uint32_t written_ = 0;
  WaitFailure failure_;
};

inline EfiStatus ec_send_command(EcChannel& channel, uint8_t value) {
  return channel.send(value);
}
inline EfiStatus ec_read_data(EcChannel& channel, uint8_t& value) {
  return channel.read(value);
}
inline EfiStatus wait_ibf_clear(EcChannel& channel) {
  return channel.wait(StatusWait::ibf_clear);
}

}  // namespace ec
