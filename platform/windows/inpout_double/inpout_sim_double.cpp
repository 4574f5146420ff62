// Test double of the port driver library that carries the simulated
// notebook inside: EC_PORTS=sim:DIR names the machine's folder (as for the
// host builds' in-process backend). The machine is loaded at the first port
// access and saved in the same format as `ecsim` when the process ends (and
// at once when the machine powers off). No socket round trip per read, so a
// full flash run under wine takes seconds; the remote double (inpout32.DLL in
// dist/test/) stays the proof of the wire.
// EC_PORTS=trace:FILE:sim:DIR also appends every access to FILE, one line
// each in the host builds' trace form ("R pppp = vv", "W pppp vv"), so that
// the runs of two builds of the program can be compared access for access.
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <exception>

#include "sim/core/machine_ports.h"
#include "sim/host/sim_machine.h"

namespace {

// Exit status when the machine cannot be loaded or saved (as the host
// builds' port backends use).
constexpr UINT EXIT_PORTS_FAILED = 74;

// Plain data only: nothing runs before DllMain.
struct Session {
  sim::SimMachine* machine = nullptr;
  bool saved_at_power_off = false;
  FILE* trace = nullptr;
  // The trace's lines are gathered here and written in large pieces: a
  // formatted write per access would take longer than the run itself.
  char trace_buffer[1 << 16];
  size_t trace_length = 0;
  char address[1024];
  char dir[1024];
};
Session session;
// The exports' ports on the machine, attached once it is loaded.
constinit sim::MachinePorts ports_on_machine;

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "inpout32 test double: EC_PORTS=%s: %s\n", session.address, what);
  fflush(stderr);
  // TerminateProcess also works while the process is already ending, where
  // ExitProcess would not change the exit status any more.
  TerminateProcess(GetCurrentProcess(), EXIT_PORTS_FAILED);
  ExitProcess(EXIT_PORTS_FAILED);
}

// The machine's ports, with the machine loaded at the first access.
sim::MachinePorts& ports() {
  if (session.machine != nullptr) return ports_on_machine;
  const DWORD length = GetEnvironmentVariableA("EC_PORTS", session.address, sizeof session.address);
  if (length == 0 || length >= sizeof session.address) session.address[0] = '\0';
  const char* machine_address = session.address;
  if (strncmp(machine_address, "trace:", 6) == 0) {
    const char* file = machine_address + 6;
    const char* colon = strchr(file, ':');
    if (colon == nullptr || colon == file) fail("not a trace:FILE:sim:DIR address");
    char path[1024];
    snprintf(path, sizeof path, "%.*s", static_cast<int>(colon - file), file);
    session.trace = fopen(path, "ab");
    if (session.trace == nullptr) fail("cannot open the trace file");
    machine_address = colon + 1;
  }
  if (strncmp(machine_address, "sim:", 4) != 0 || machine_address[4] == '\0') {
    fail("not a sim:DIR address");
  }
  snprintf(session.dir, sizeof session.dir, "%s", machine_address + 4);
  try {
    session.machine = sim::SimMachine::load(session.dir).release();
  } catch (const std::exception& e) {
    fail(e.what());
  }
  ports_on_machine.attach(&session.machine->machine());
  return ports_on_machine;
}

void flush_trace() {
  if (fwrite(session.trace_buffer, 1, session.trace_length, session.trace) !=
          session.trace_length ||
      fflush(session.trace) != 0) {
    fail("cannot write the trace file");
  }
  session.trace_length = 0;
}

// One line: "R pppp = vv" for a read, "W pppp vv" for a write.
void trace(bool read, USHORT port, UCHAR value) {
  if (session.trace == nullptr) return;
  static constexpr char kHex[] = "0123456789abcdef";
  char line[16];
  size_t n = 0;
  line[n++] = read ? 'R' : 'W';
  line[n++] = ' ';
  for (int shift = 12; shift >= 0; shift -= 4) line[n++] = kHex[(port >> shift) & 0xF];
  line[n++] = ' ';
  if (read) {
    line[n++] = '=';
    line[n++] = ' ';
  }
  line[n++] = kHex[value >> 4];
  line[n++] = kHex[value & 0xF];
  line[n++] = '\n';
  if (session.trace_length + n > sizeof session.trace_buffer) flush_trace();
  memcpy(session.trace_buffer + session.trace_length, line, n);
  session.trace_length += n;
}

void close_trace() {
  if (session.trace == nullptr) return;
  flush_trace();
  if (fclose(session.trace) != 0) fail("cannot write the trace file");
  session.trace = nullptr;
}

void save() {
  try {
    session.machine->save(session.dir);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) UCHAR WINAPI DlPortReadPortUchar(USHORT port) {
  const UCHAR value = ports().read(port);
  trace(true, port, value);
  return value;
}

__declspec(dllexport) void WINAPI DlPortWritePortUchar(USHORT port, UCHAR value) {
  ports().write(port, value);
  trace(false, port, value);
  // The program may never get to end normally once the machine is off.
  if (session.machine->machine().powered_off() && !session.saved_at_power_off) {
    session.saved_at_power_off = true;
    if (session.trace != nullptr) flush_trace();
    save();
  }
}

__declspec(dllexport) BOOL WINAPI IsInpOutDriverOpen() {
  return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH && session.machine != nullptr) {
    close_trace();
    save();
    delete session.machine;
    session.machine = nullptr;
  }
  return TRUE;
}

}  // extern "C"
