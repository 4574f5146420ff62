#pragma once
// What SIGINT, SIGTERM and SIGHUP do to a host program while its ports are
// open. SIGHUP (a closed terminal, a dropped SSH session) is a stop like
// SIGTERM: a lost terminal must not end a flash where a Ctrl-C would not.
//
// A simulated machine (sim:DIR) is interrupted as a real notebook would be:
// the machine is saved exactly as it stands (half erased, still in flash
// mode) and the program ends with 128 + the signal (130, 143, 129), so recovery
// can be practised on the bench. The signals are taken by a thread of their
// own, which waits until the port access in progress has ended before it
// saves, so an interrupt lands between two accesses, never inside one; one
// that comes during the last save waits for it (a quiet hold).
//
// A backend that drives a real EC must not let the program end while the
// EC is in flash mode: it calls hold_interrupts() when the EC enters flash
// mode and release_interrupts() once it has left it. A signal that comes
// while held is told to the user once and acted on at the release.
#include <string>

namespace platform::host {

class InterruptTarget {
 public:
  // On the guard's thread: end the program for `signal` (never returns).
  [[noreturn]] virtual void interrupted(int signal) = 0;

 protected:
  ~InterruptTarget() = default;
};

// Takes the signals for `target` from now on (one target at a time).
void guard_interrupts(InterruptTarget* target);
// Takes the signals without a target: a signal ends the program with 128 +
// the signal (after the holds are released, its end noted first).
void take_interrupts();
// The target is gone: a signal from now on ends the program with 128 + the
// signal (after the holds are released).
void unguard_interrupts(InterruptTarget* target);

// Real ports: holds the signals until release_interrupts().
void hold_interrupts();
void release_interrupts();

// The same hold without the line: a simulated machine's last save, which a
// signal must not cut short. The target is still told at the release.
void hold_interrupts_quietly();
void release_quiet_hold();

// A program waiting at its last prompt, after its run has ended: a signal
// ends the wait as a key would (one byte written to `fd`) and the program
// ends as its run did, record and all. -1 ends that. Held signals (the EC
// in flash mode) stay held.
void interrupts_answer_prompt(int fd);

// "SIGINT", "SIGTERM", "SIGHUP".
std::string signal_name(int signal);

// What the program keeps of its run (its record) is written by `note`, on
// the guard's thread, just before a signal ends the program: with the exit
// status and the line the user was told. Null: nothing to write.
using InterruptEndNote = void (*)(int status, const std::string& line);
void set_interrupt_end_note(InterruptEndNote note);
// Called by whatever ends the program for a signal (the target, the guard).
void note_interrupt_end(int status, const std::string& line);

// A write to a closed pipe or terminal (`| head`, a dropped session) is a
// failed write, never the end of the program: SIGPIPE is ignored. Called
// first thing by each host program.
void ignore_broken_pipes();

}  // namespace platform::host
