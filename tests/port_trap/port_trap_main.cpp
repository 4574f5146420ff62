// port_trap: runs a host program whose ports are this machine's real ones
// (EC_PORTS=io, or EC_PORTS=devport) against a simulated notebook, touching
// no port of the machine it runs on.
//
// The program runs under ptrace with a seccomp filter. Its ioperm(2) and
// iopl(2) are answered with success and never reach the kernel, so every
// IN or OUT it executes faults (SIGSEGV: no permission); the fault is the
// trap: the instruction at the instruction pointer is decoded, performed on
// the simulated machine (a read's byte put into AL), and the program goes on
// after it. With --devport its open of /dev/port is answered with a
// descriptor of its own, and each pread/pwrite of one byte on it is the
// access at that offset. Its clock is the machine's modelled time: the vDSO
// is hidden, so clock_gettime is a call, and CLOCK_MONOTONIC readings and
// sleeps are answered from the machine (a sleep moves its time on), as the
// sim: backend's clock does.
//
// An access the programs never make ends the run at once, with one line
// "port_trap: FAIL: ..." and exit status 90: an instruction wider than a
// byte, a string instruction, a port outside the programs' list, a port not
// granted first, a /dev/port access of more than one byte, a fault that is
// not a port instruction. Otherwise the exit status is the program's.
//
// Usage: port_trap [--devport] [--allow PORT]... MACHINE TRACE -- PROGRAM [ARG...]
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "port_instruction.h"
#include "port_rules.h"
#include "sim/host/machine_session.h"
#include "tracee.h"
#include "trapped_machine.h"

namespace port_trap {
namespace {

constexpr int kExitTrapFailed = 90;
constexpr int kExitMachineNotSaved = 91;
constexpr int kExitUsage = 2;
// The descriptor the program gets for /dev/port (no real file behind it).
constexpr long kDevPortFd = 999;

const char* const kUsage =
    "usage: port_trap [--devport] [--allow PORT]... MACHINE TRACE -- PROGRAM [ARG...]\n";

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

class Trap {
 public:
  Trap(TrappedMachine& machine, PortRules& rules, bool devport)
      : machine_(machine), rules_(rules), devport_(devport) {}

  // Runs the program to its end; the exit status port_trap ends with.
  int run(char* const* argv) {
    std::string error;
    main_ = start_traced(argv, trapped_calls(), error);
    if (main_ < 0) return fail_now(error);
    known_.insert(main_);
    while (!known_.empty()) {
      int status = 0;
      const pid_t tid = waitpid(-1, &status, __WALL);
      if (tid < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        known_.erase(tid);
        if (tid == main_) {
          exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        continue;
      }
      if (WIFSTOPPED(status)) stopped(tid, status);
    }
    return failed_ ? kExitTrapFailed : exit_status_;
  }

  bool failed() const { return failed_; }
  int exit_status() const { return exit_status_; }
  uint64_t pauses() const { return pauses_; }
  uint64_t clock_readings() const { return clock_readings_; }

 private:
  std::vector<int> trapped_calls() const {
    return {SYS_ioperm,    SYS_iopl,     SYS_clock_gettime, SYS_clock_nanosleep,
            SYS_nanosleep, SYS_geteuid,  SYS_open,          SYS_openat,
            SYS_pread64,   SYS_pwrite64, SYS_close};
  }

  void stopped(pid_t tid, int status) {
    const int signal = WSTOPSIG(status);
    const int event = status >> 16;
    if (!known_.count(tid)) {
      // A new thread or child: its first stop, traced from its start.
      known_.insert(tid);
      if (signal == SIGSTOP) return resume(tid, 0);
    }
    if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) return system_call(tid);
    if (signal == SIGTRAP && event == PTRACE_EVENT_EXEC) {
      if (!hide_vdso(tid)) fail("the started program's auxiliary vector cannot be read");
      return resume(tid, 0);
    }
    if (signal == SIGTRAP && event != 0) return resume(tid, 0);  // clone, fork
    if (signal == SIGSEGV) return port_instruction(tid);
    resume(tid, signal);  // any other signal is the program's own
  }

  void resume(pid_t tid, int signal) {
    if (failed_) return;
    ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }

  // The call is skipped and seems to return `result`.
  void answer(pid_t tid, user_regs_struct& regs, long result) {
    regs.orig_rax = static_cast<unsigned long long>(-1);
    regs.rax = static_cast<unsigned long long>(result);
    ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
    resume(tid, 0);
  }

  void system_call(pid_t tid) {
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return fail("registers unreadable");
    const long nr = static_cast<long>(regs.orig_rax);
    switch (nr) {
      case SYS_ioperm: {
        if (devport_) return fail("EC_PORTS=devport asked for ioperm");
        std::string error;
        if (!rules_.ioperm(regs.rdi, regs.rsi, regs.rdx != 0, error)) return fail(error);
        return answer(tid, regs, 0);
      }
      case SYS_iopl:
        if (devport_) return fail("EC_PORTS=devport asked for iopl");
        rules_.iopl(static_cast<unsigned>(regs.rdi));
        return answer(tid, regs, 0);
      case SYS_geteuid:
        // The backend checks for root before its first ioperm; the program
        // is told it is, and is given nothing more than this trap grants.
        return answer(tid, regs, 0);
      case SYS_clock_gettime:
        return clock_reading(tid, regs);
      case SYS_clock_nanosleep:
        if (regs.rsi & TIMER_ABSTIME) return fail("a sleep until a time (TIMER_ABSTIME)");
        if (!monotonic_or_realtime(regs.rdi)) return resume(tid, 0);
        return sleep(tid, regs, regs.rdx);
      case SYS_nanosleep:
        return sleep(tid, regs, regs.rdi);
      case SYS_open:
        return opening(tid, regs, regs.rdi);
      case SYS_openat:
        return opening(tid, regs, regs.rsi);
      case SYS_pread64:
      case SYS_pwrite64:
        if (!devport_open_ || static_cast<long>(regs.rdi) != kDevPortFd) return resume(tid, 0);
        return devport_access(tid, regs, nr == SYS_pwrite64);
      case SYS_close:
        if (!devport_open_ || static_cast<long>(regs.rdi) != kDevPortFd) return resume(tid, 0);
        devport_open_ = false;
        return answer(tid, regs, 0);
      default:
        return resume(tid, 0);
    }
  }

  static bool monotonic(uint64_t clock) {
    return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW ||
           clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_BOOTTIME;
  }
  static bool monotonic_or_realtime(uint64_t clock) {
    return monotonic(clock) || clock == CLOCK_REALTIME;
  }

  // Monotonic time is the machine's; the wall clock stays the kernel's.
  void clock_reading(pid_t tid, user_regs_struct& regs) {
    if (!monotonic(regs.rdi)) return resume(tid, 0);
    ++clock_readings_;
    const uint64_t now = machine_.now_us();
    const timespec value{static_cast<time_t>(now / 1000000),
                         static_cast<long>(now % 1000000) * 1000};
    if (!write_memory(tid, regs.rsi, &value, sizeof value)) return answer(tid, regs, -EFAULT);
    answer(tid, regs, 0);
  }

  void sleep(pid_t tid, user_regs_struct& regs, uint64_t request) {
    timespec asked{};
    if (!read_memory(tid, request, &asked, sizeof asked)) return answer(tid, regs, -EFAULT);
    if (asked.tv_sec < 0 || asked.tv_nsec < 0 || asked.tv_nsec >= 1000000000) {
      return answer(tid, regs, -EINVAL);
    }
    // Whole microseconds: what the backend asks for (a part of one rounds up).
    const uint64_t us = static_cast<uint64_t>(asked.tv_sec) * 1000000u +
                        (static_cast<uint64_t>(asked.tv_nsec) + 999) / 1000;
    machine_.pause_us(us);
    ++pauses_;
    answer(tid, regs, 0);
  }

  void opening(pid_t tid, user_regs_struct& regs, uint64_t path_at) {
    std::string path;
    if (!read_string(tid, path_at, path) || path != "/dev/port") return resume(tid, 0);
    if (!devport_) return fail("EC_PORTS=io opened /dev/port");
    if (devport_open_) return fail("/dev/port opened a second time");
    devport_open_ = true;
    answer(tid, regs, kDevPortFd);
  }

  // pread64/pwrite64(fd, buffer, count, offset): one byte at offset PORT.
  void devport_access(pid_t tid, user_regs_struct& regs, bool write) {
    const char* what = write ? "write" : "read";
    if (regs.rdx != 1) {
      return fail("a " + std::to_string(regs.rdx) + "-byte " + what + " of /dev/port at " +
                  hex(regs.r10) + ": the programs make byte accesses only");
    }
    if (regs.r10 > 0xFFFF) return fail("a /dev/port " + std::string(what) + " at " + hex(regs.r10));
    const auto port = static_cast<uint16_t>(regs.r10);
    const std::string refusal = rules_.listed_refusal(port);
    if (!refusal.empty()) return fail(std::string("a /dev/port ") + what + ": " + refusal);
    uint8_t value = 0;
    if (write) {
      if (!read_memory(tid, regs.rsi, &value, 1)) return answer(tid, regs, -EFAULT);
      machine_.write(port, value);
    } else {
      value = machine_.read(port);
      if (!write_memory(tid, regs.rsi, &value, 1)) return answer(tid, regs, -EFAULT);
    }
    answer(tid, regs, 1);
  }

  const PortInstruction& decoded(pid_t tid, uint64_t rip) {
    auto found = decoded_.find(rip);
    if (found != decoded_.end()) return found->second;
    uint8_t bytes[8] = {};
    size_t size = sizeof bytes;
    // Near a page's end only what is left of it.
    while (size > 0 && !read_memory(tid, rip, bytes, size)) --size;
    return decoded_[rip] = decode_port_instruction(bytes, size);
  }

  void port_instruction(pid_t tid) {
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return fail("registers unreadable");
    const PortInstruction& in = decoded(tid, regs.rip);
    if (!in.valid) {
      siginfo_t info{};
      ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info);
      fail("the program faulted at " + hex(regs.rip) + " (SIGSEGV, code " +
           std::to_string(info.si_code) + ", address " +
           hex(reinterpret_cast<uint64_t>(info.si_addr)) + "), not at a port instruction");
      return;
    }
    const uint16_t port = in.port_in_dx ? static_cast<uint16_t>(regs.rdx) : in.immediate;
    const std::string what = std::string(in.out ? "an OUT" : "an IN") + " at " + hex(regs.rip) +
                             " (port " + hex(port) + ")";
    if (in.string) return fail(what + " is a string instruction (INS/OUTS)");
    if (in.width != 8) {
      return fail(what + " is " + std::to_string(in.width) +
                  "-bit: the programs make byte accesses only");
    }
    const std::string refusal = rules_.instruction_refusal(port);
    if (!refusal.empty()) return fail(what + ": " + refusal);
    if (in.out) {
      machine_.write(port, static_cast<uint8_t>(regs.rax));
    } else {
      regs.rax = (regs.rax & ~0xFFull) | machine_.read(port);
    }
    regs.rip += in.length;
    ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
    resume(tid, 0);
  }

  // Ends the program at once: nothing more reaches the machine.
  void fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "port_trap: FAIL: %s\n", why.c_str());
    // The program and any child it forked: a stopped one is never resumed.
    for (const pid_t tid : known_) {
      if (tid > 0) kill(tid, SIGKILL);
    }
  }

  int fail_now(const std::string& why) {
    std::fprintf(stderr, "port_trap: %s\n", why.c_str());
    failed_ = true;
    return kExitTrapFailed;
  }

  TrappedMachine& machine_;
  PortRules& rules_;
  bool devport_;
  bool devport_open_ = false;
  pid_t main_ = -1;
  std::set<pid_t> known_;
  std::unordered_map<uint64_t, PortInstruction> decoded_;
  int exit_status_ = 0;
  uint64_t pauses_ = 0;
  uint64_t clock_readings_ = 0;
  bool failed_ = false;
};

bool parse_port(const char* text, uint16_t& port) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFF) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PortRules rules;
  bool devport = false;
  int at = 1;
  for (; at < argc && std::string(argv[at]) != "--"; ++at) {
    const std::string option = argv[at];
    if (option == "--devport") {
      devport = true;
    } else if (option == "--allow" && at + 1 < argc) {
      uint16_t port = 0;
      if (!parse_port(argv[++at], port)) {
        std::fprintf(stderr, "port_trap: --allow %s: not a port\n%s", argv[at], kUsage);
        return kExitUsage;
      }
      rules.allow(port);
    } else if (option.rfind("-", 0) == 0) {
      std::fprintf(stderr, "port_trap: unknown option %s\n%s", option.c_str(), kUsage);
      return kExitUsage;
    } else {
      break;
    }
  }
  if (argc - at < 4 || std::string(argv[at + 2]) != "--") {
    std::fprintf(stderr, "%s", kUsage);
    return kExitUsage;
  }
  const std::string dir = argv[at];
  const std::string trace = argv[at + 1];
  char** program = argv + at + 3;

  sim::SessionStart start;
  start.program = std::string(program[0]).substr(std::string(program[0]).rfind('/') + 1);
  for (char** arg = program + 1; *arg; ++arg) start.arguments.emplace_back(*arg);
  start.backend = devport ? "devport (trapped by port_trap)" : "io (trapped by port_trap)";
  start.started = sim::utc_now_text();
  std::unique_ptr<TrappedMachine> machine;
  try {
    machine = std::make_unique<TrappedMachine>(dir, trace, std::move(start));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "port_trap: %s\n", e.what());
    return kExitUsage;
  }

  Trap trap(*machine, rules, devport);
  const int status = trap.run(program);
  if (trap.failed()) return status;
  sim::SessionEnd end;
  end.ended = sim::utc_now_text();
  end.exit_known = true;
  end.exit_status = trap.exit_status();
  std::string error;
  if (!machine->finish(end, error)) {
    std::fprintf(stderr, "port_trap: %s: %s\n", dir.c_str(), error.c_str());
    return kExitMachineNotSaved;
  }
  std::fprintf(stderr,
               "port_trap: %llu accesses, %llu pauses and %llu clock readings trapped, exit "
               "status %d\n",
               static_cast<unsigned long long>(machine->accesses()),
               static_cast<unsigned long long>(trap.pauses()),
               static_cast<unsigned long long>(trap.clock_readings()), status);
  return status;
}

}  // namespace port_trap

int main(int argc, char** argv) {
  return port_trap::main(argc, argv);
}
