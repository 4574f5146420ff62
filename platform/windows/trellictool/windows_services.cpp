#include "platform/windows/trellictool/windows_services.h"

#include <stdio.h>
#include <stdlib.h>

namespace win_trellictool {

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
  // folders only, never in the current folder or along PATH, so that a
  // planted library cannot take over the ports.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  context_.driver_module = LoadLibraryW(L"inpout32.DLL");
  return context_.driver_module != nullptr;
}

wintool::DriverCheck WindowsServices::is_driver_open() {
  FARPROC found = GetProcAddress(context_.driver_module, "IsInpOutDriverOpen");
  if (found == nullptr) return wintool::DriverCheck::check_failed;
  context_.driver_open_fn = reinterpret_cast<DriverOpenFn>(reinterpret_cast<void*>(found));
  return context_.driver_open_fn() != 0 ? wintool::DriverCheck::open
                                        : wintool::DriverCheck::not_open;
}

void WindowsServices::release_port_driver() {
  if (context_.driver_module == nullptr) return;
  fflush(stdout);
  FreeLibrary(context_.driver_module);
  context_.driver_module = nullptr;
}

void WindowsServices::pause_prompt() {
  fflush(stdout);
  system("pause");
}

void WindowsServices::power_off() {
  fflush(stdout);
  ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, SHTDN_REASON_MAJOR_APPLICATION);
}

}  // namespace win_trellictool
