#include "platform/host/ports/interrupt_guard.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform::host {
namespace {

struct Guard {
  std::mutex mutex;
  InterruptTarget* target = nullptr;
  pid_t thread_pid = 0;  // the process the signal thread runs in (fork leaves it behind)
  int holds = 0;
  int told_holds = 0;  // of them, holds whose signal is told at once (flash mode)
  int pending = 0;     // a signal that came while held
  bool told = false;
  int prompt_fd = -1;  // a prompt that a signal answers
};

Guard& guard() {
  static Guard g;  // lives as long as the detached thread may use it
  return g;
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

std::atomic<InterruptEndNote> g_end_note{nullptr};

[[noreturn]] void end_for(int signal) {
  note_interrupt_end(128 + signal, signal_name(signal) + " received");
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(128 + signal);
}

// With the guard's mutex held: acts on `signal` now or remembers it.
void act(std::unique_lock<std::mutex>& lock, int signal) {
  Guard& g = guard();
  if (g.holds > 0) {
    if (g.pending == 0) g.pending = signal;
    if (!g.told && g.told_holds > 0) {
      g.told = true;
      std::fprintf(stderr,
                   "%s received: the EC is in flash mode; the program ends once it has left "
                   "flash mode\n",
                   signal_name(signal).c_str());
    }
    return;
  }
  if (g.prompt_fd >= 0) {
    const char key = 0;
    if (::write(g.prompt_fd, &key, 1) == 1) return;
  }
  // The mutex stays held: the target cannot be let go (and destroyed)
  // while it ends the program.
  if (g.target) g.target->interrupted(signal);
  lock.unlock();
  end_for(signal);
}

void signal_thread() {
  const sigset_t set = stop_signals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    std::unique_lock<std::mutex> lock(guard().mutex);
    act(lock, signal);
  }
}

// With the mutex held: the signals go to the signal thread of this process.
void start_thread() {
  Guard& g = guard();
  if (g.thread_pid == getpid()) return;
  const sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(signal_thread).detach();
  g.thread_pid = getpid();
}

}  // namespace

void guard_interrupts(InterruptTarget* target) {
  Guard& g = guard();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.target = target;
  start_thread();
}

void take_interrupts() {
  Guard& g = guard();
  std::lock_guard<std::mutex> lock(g.mutex);
  start_thread();
}

void unguard_interrupts(InterruptTarget* target) {
  Guard& g = guard();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.target == target) g.target = nullptr;
}

void hold_interrupts() {
  Guard& g = guard();
  std::lock_guard<std::mutex> lock(g.mutex);
  start_thread();
  ++g.holds;
  ++g.told_holds;
}

void release_interrupts() {
  Guard& g = guard();
  std::unique_lock<std::mutex> lock(g.mutex);
  if (g.told_holds > 0) --g.told_holds;
  if (g.holds > 0) --g.holds;
  if (g.holds == 0 && g.pending != 0) {
    const int signal = g.pending;
    g.pending = 0;
    act(lock, signal);
  }
}

void hold_interrupts_quietly() {
  Guard& g = guard();
  std::lock_guard<std::mutex> lock(g.mutex);
  start_thread();
  ++g.holds;
}

void release_quiet_hold() {
  Guard& g = guard();
  std::unique_lock<std::mutex> lock(g.mutex);
  if (g.holds > g.told_holds) --g.holds;
  if (g.holds == 0 && g.pending != 0) {
    const int signal = g.pending;
    g.pending = 0;
    act(lock, signal);
  }
}

void interrupts_answer_prompt(int fd) {
  Guard& g = guard();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (fd >= 0) start_thread();
  g.prompt_fd = fd;
}

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  if (signal == SIGHUP) return "SIGHUP";
  return "signal " + std::to_string(signal);
}

void set_interrupt_end_note(InterruptEndNote note) {
  g_end_note = note;
}

void note_interrupt_end(int status, const std::string& line) {
  // Once: the note ends its own work (a record written twice is two runs).
  if (InterruptEndNote note = g_end_note.exchange(nullptr)) note(status, line);
}

void ignore_broken_pipes() {
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform::host
