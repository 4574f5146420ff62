// Test double of the port driver library that carries the simulated
// notebook inside: EC_PORTS=sim:DIR names the machine's folder (as for the
// host builds' in-process backend). The machine is loaded at the first port
// access and saved in the same format as `ecsim` when the process ends (and
// at once when the machine powers off). No socket round trip per read, so a
// full flash run under wine takes seconds; the remote double (inpout32.DLL in
// dist/test/) stays the proof of the wire.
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
  if (strncmp(session.address, "sim:", 4) != 0 || session.address[4] == '\0') {
    fail("not a sim:DIR address");
  }
  snprintf(session.dir, sizeof session.dir, "%s", session.address + 4);
  try {
    session.machine = sim::SimMachine::load(session.dir).release();
  } catch (const std::exception& e) {
    fail(e.what());
  }
  ports_on_machine.attach(&session.machine->machine());
  return ports_on_machine;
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
  return ports().read(port);
}

__declspec(dllexport) void WINAPI DlPortWritePortUchar(USHORT port, UCHAR value) {
  ports().write(port, value);
  // The program may never get to end normally once the machine is off.
  if (session.machine->machine().powered_off() && !session.saved_at_power_off) {
    session.saved_at_power_off = true;
    save();
  }
}

__declspec(dllexport) BOOL WINAPI IsInpOutDriverOpen() {
  return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH && session.machine != nullptr) {
    save();
    delete session.machine;
    session.machine = nullptr;
  }
  return TRUE;
}

}  // extern "C"
