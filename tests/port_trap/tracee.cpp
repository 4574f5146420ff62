/*
 * Starts a program under ptrace and reaches into its memory. The child stops itself, the parent
 * sets the trace options and continues it, and only then does the child install the seccomp filter
 * and exec. The memory functions need the traced process to be stopped, and hide_vdso also needs
 * it to be at its exec stop, where the stack pointer still points at argc.
 */
#include "tracee.h"

#include <elf.h>
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace port_trap {
namespace {

// Stops the program (SECCOMP_RET_TRACE) at each call of `trapped` made
// with the x86-64 calling convention; every other call runs as usual.
bool install_filter(const std::vector<int>& trapped) {
  std::vector<sock_filter> code;
  code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  // A match skips the next statement, which allows the call. System call numbers differ between
  // architectures, so the numbers below are compared only for x86-64.
  code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const int nr : trapped) {
    // A match falls through to the trace return; a mismatch skips it and lands on the next
    // comparison, or on the final allow.
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  // Without this flag the kernel refuses a filter from a process that lacks CAP_SYS_ADMIN.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace

pid_t start_traced(char* const* argv, const std::vector<int>& trapped, std::string& error) {
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + strerror(errno);
    return -1;
  }
  if (pid == 0) {
    // The tracer sets its options at this stop, before the filter exists.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0) _exit(126);
    if (!install_filter(trapped)) {
      std::fprintf(stderr, "port_trap: the seccomp filter was refused: %s\n", strerror(errno));
      _exit(126);
    }
    // Returns only on failure; the child then leaves with _exit, so the buffers and exit handlers
    // copied by fork are not run twice.
    execvp(argv[0], argv);
    std::fprintf(stderr, "port_trap: cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
    error = "the program did not stop before it started";
    return -1;
  }
  // Without PTRACE_O_TRACESECCOMP a trapped call would fail with ENOSYS instead of stopping.
  // PTRACE_O_EXITKILL ends the program if the tracer dies.
  const long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE |
                       PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_EXITKILL;
  if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) != 0) {
    error = std::string("PTRACE_SETOPTIONS: ") + strerror(errno);
    kill(pid, SIGKILL);
    return -1;
  }
  if (ptrace(PTRACE_CONT, pid, nullptr, nullptr) != 0) {
    error = std::string("PTRACE_CONT: ") + strerror(errno);
    kill(pid, SIGKILL);
    return -1;
  }
  return pid;
}

bool read_memory(pid_t pid, uint64_t address, void* into, size_t size) {
  iovec local{into, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  // A short count is treated like a failure: the loop below starts again from the first byte.
  if (process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size)) return true;
  // Pages the program may only execute or read: word by word through ptrace.
  auto* out = static_cast<uint8_t*>(into);
  for (size_t done = 0; done < size;) {
    const uint64_t word_at = (address + done) & ~uint64_t{7};
    // A word of all ones also comes back as -1, so only errno tells an error from data.
    errno = 0;
    const long word = ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(word_at), nullptr);
    if (errno != 0) return false;
    // Bytes of the aligned word that lie before the wanted address. For 8 bytes at 0x1003, the
    // word at 0x1000 gives its last 5 (skip 3) and the word at 0x1008 its first 3 (skip 0).
    const size_t skip = address + done - word_at;
    for (size_t i = skip; i < 8 && done < size; ++i) {
      out[done++] = static_cast<uint8_t>(static_cast<unsigned long>(word) >> (8 * i));
    }
  }
  return true;
}

bool write_memory(pid_t pid, uint64_t address, const void* from, size_t size) {
  iovec local{const_cast<void*>(from), size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return process_vm_writev(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

bool read_string(pid_t pid, uint64_t address, std::string& out, size_t limit) {
  out.clear();
  while (out.size() < limit) {
    // One piece at a time, never across a page end: the next page may not exist.
    const size_t to_page_end = 4096 - (address % 4096);
    char piece[256];
    // At an address ending in 0xFF0 the first piece is 16 bytes, and the next starts on the page
    // boundary.
    const size_t n = to_page_end < sizeof piece ? to_page_end : sizeof piece;
    if (!read_memory(pid, address, piece, n)) return false;
    for (size_t i = 0; i < n; ++i) {
      if (piece[i] == '\0') return true;
      out.push_back(piece[i]);
    }
    address += n;
  }
  return false;
}

bool hide_vdso(pid_t pid) {
  user_regs_struct regs{};
  if (ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return false;
  // At the start: argc, argv[] and NULL, envp[] and NULL, then the
  // auxiliary vector's (type, value) pairs up to AT_NULL.
  uint64_t at = regs.rsp;
  uint64_t word = 0;
  if (!read_memory(pid, at, &word, 8)) return false;
  // Here word is argc, and the 2 covers argc's own slot and the NULL after argv. With argc 2, envp
  // starts 32 bytes above the stack pointer.
  at += 8 * (word + 2);
  for (;;) {
    if (!read_memory(pid, at, &word, 8)) return false;
    at += 8;
    if (word == 0) break;
  }
  // Each pair is 16 bytes. The bound ends the walk with false if no AT_NULL turns up.
  for (int pairs = 0; pairs < 64; ++pairs, at += 16) {
    if (!read_memory(pid, at, &word, 8)) return false;
    if (word == AT_NULL) return true;  // no vDSO: every clock reading is a call already
    if (word == AT_SYSINFO_EHDR) {
      // Only the type word is replaced, so the pair keeps its place and the entries after it stay
      // readable.
      const uint64_t ignore = AT_IGNORE;
      return write_memory(pid, at, &ignore, 8) ||
             ptrace(PTRACE_POKEDATA, pid, reinterpret_cast<void*>(at),
                    reinterpret_cast<void*>(ignore)) == 0;
    }
  }
  return false;
}

}  // namespace port_trap
