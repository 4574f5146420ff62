#include "platform/windows/trellictool/windows_services.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "platform/windows/trellictool/library_path.h"

namespace platform::windows {
namespace {

constexpr const wchar_t* kDriverLibrary = L"inpout32.DLL";
// SetDefaultDllDirectories and its flag LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
// (the program's folder, the system folder, added folders).
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD flags);
constexpr DWORD kLoadLibrarySearchDefaultDirs = 0x00001000;

// The program's own full file name; empty when it cannot be had.
std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

std::wstring system_folder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(folder, length);
}

}  // namespace

bool WindowsServices::create_instance_mutex() {
  mutex_ = CreateMutexW(nullptr, TRUE, L"MyUniqueMutex");
  if (mutex_ == nullptr) return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
    return false;
  }
  return true;
}

void WindowsServices::close_instance_mutex() {
  if (mutex_ == nullptr) return;
  CloseHandle(mutex_);
  mutex_ = nullptr;
}

void WindowsServices::set_console_title(const char* title) {
  wchar_t wide[128];
  const int written = MultiByteToWideChar(CP_UTF8, 0, title, -1, wide, 128);
  if (written > 0) SetConsoleTitleW(wide);
}

bool WindowsServices::enable_shutdown_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = false;
  if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
    enabled = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
  }
  CloseHandle(token);
  return enabled;
}

bool WindowsServices::load_port_driver(std::string&) {
  // The driver library is looked for beside the program and in the system
  // folder only, never in the current folder or along PATH, so that a
  // planted library cannot take over the ports. The loader's own safe search
  // is looked up at run time: a static import of it would keep the program
  // from starting on Windows 7 without its loader update.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const FARPROC found =
      kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (found != nullptr) {
    reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(found))(
        kLoadLibrarySearchDefaultDirs);
    context_.driver_module = LoadLibraryW(kDriverLibrary);
  } else {
    for (const std::wstring& name : {file_in_folder_of(program_path(), kDriverLibrary),
                                     file_in_folder(system_folder(), kDriverLibrary)}) {
      if (name.empty()) continue;
      // The library's own imports are then looked for beside it first.
      context_.driver_module = LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      if (context_.driver_module != nullptr) break;
    }
  }
  return context_.driver_module != nullptr;
}

trellictool::DriverCheck WindowsServices::is_driver_open() {
  FARPROC found = GetProcAddress(context_.driver_module, "IsInpOutDriverOpen");
  if (found == nullptr) return trellictool::DriverCheck::check_failed;
  context_.driver_open_fn = reinterpret_cast<DriverOpenFn>(reinterpret_cast<void*>(found));
  return context_.driver_open_fn() != 0 ? trellictool::DriverCheck::open
                                        : trellictool::DriverCheck::not_open;
}

void WindowsServices::release_port_driver() {
  if (context_.driver_module == nullptr) return;
  fflush(stdout);
  FreeLibrary(context_.driver_module);
  context_.driver_module = nullptr;
}

namespace {

// At the prompt the run has ended: Ctrl-C or Ctrl-Break ends "pause" (the
// shell's own process gets it too) and leaves this program to end as its
// run did, instead of ending it as interrupted.
BOOL WINAPI key_at_prompt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

void WindowsServices::pause_prompt() {
  fflush(stdout);
  SetConsoleCtrlHandler(key_at_prompt, TRUE);
  system("pause");
  SetConsoleCtrlHandler(key_at_prompt, FALSE);
}

void WindowsServices::power_off() {
  fflush(stdout);
  ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, SHTDN_REASON_MAJOR_APPLICATION);
}

}  // namespace platform::windows
