#pragma once
// The traced program: started under ptrace with a seccomp filter that stops
// it at each of the named system calls (and nowhere else), and its memory.
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace port_trap {

// Forks and runs argv[0] (searched in PATH) traced, stopped at no call but
// `trapped`; returns its pid once it has started (it is then at its
// execve, before its first instruction). -1 with `error` when it could not.
pid_t start_traced(char* const* argv, const std::vector<int>& trapped, std::string& error);

// Hides the kernel's vDSO from the program that just started in `pid`
// (its auxiliary vector's AT_SYSINFO_EHDR becomes AT_IGNORE): the C library
// then asks the kernel for the time, and so every clock reading is a system
// call the trap can answer. False when the vector cannot be read.
bool hide_vdso(pid_t pid);

bool read_memory(pid_t pid, uint64_t address, void* into, size_t size);
bool write_memory(pid_t pid, uint64_t address, const void* from, size_t size);
// A NUL-terminated string of at most `limit` bytes; false when unreadable.
bool read_string(pid_t pid, uint64_t address, std::string& out, size_t limit = 4096);

}  // namespace port_trap
