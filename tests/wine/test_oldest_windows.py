#!/usr/bin/env python3
"""TrellicTool starts on the oldest Windows it supports, Windows 7 SP1
without the loader update that brought SetDefaultDllDirectories: the 32-bit
and the 64-bit program import nothing that Windows lacks there. Every
imported DLL and function must be on the list below, which holds only
exports that Windows 7 SP1 has in its own system DLLs. A new import fails
this test until it has been checked against that Windows and added here;
a call newer than Windows 7 SP1 belongs behind GetProcAddress.

Usage: test_oldest_windows.py <TrellicTool.exe>..."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import finish  # noqa: E402

OLDEST = "Windows 7 SP1"

# DLL (lower case) -> functions it exports on Windows 7 SP1 that the
# programs may import. The C runtime is the system's msvcrt.dll.
ALLOWED = {
    "advapi32.dll": {
        "AdjustTokenPrivileges", "LookupPrivilegeValueW", "OpenProcessToken",
    },
    "kernel32.dll": {
        "CloseHandle", "CreateMutexW", "CreateSemaphoreW", "DeleteCriticalSection",
        "EnterCriticalSection", "FormatMessageA", "FreeLibrary", "GetConsoleMode",
        "GetConsoleScreenBufferInfo", "GetCurrentProcess", "GetCurrentThreadId",
        "GetLastError", "GetModuleFileNameW", "GetModuleHandleA", "GetModuleHandleW",
        "GetProcAddress", "GetStartupInfoA", "GetStdHandle", "GetSystemDirectoryW",
        "InitializeCriticalSection", "IsDBCSLeadByteEx", "LeaveCriticalSection",
        "LoadLibraryA", "LoadLibraryExW", "LoadLibraryW", "LocalFree",
        "MultiByteToWideChar", "QueryPerformanceCounter", "QueryPerformanceFrequency",
        "RaiseException", "ReleaseSemaphore", "RtlCaptureContext", "RtlLookupFunctionEntry",
        "RtlUnwindEx", "RtlVirtualUnwind", "SetConsoleCursorPosition",
        "SetConsoleCtrlHandler", "SetConsoleTextAttribute", "SetConsoleTitleW", "SetLastError",
        "SetUnhandledExceptionFilter", "Sleep", "TlsAlloc", "TlsFree", "TlsGetValue",
        "TlsSetValue", "VirtualProtect", "VirtualQuery", "WaitForSingleObject",
        "WideCharToMultiByte", "WriteConsoleW",
        # 64-bit only: kernel32 forwards it to ntdll.
        "__C_specific_handler",
    },
    "msvcrt.dll": {
        "___lc_codepage_func", "___mb_cur_max_func", "__getmainargs", "__initenv", "__iob_func", "__mb_cur_max", "__p__acmdln",
        "__p__commode", "__p__fmode", "__set_app_type", "__setusermatherr", "_acmdln",
        "_amsg_exit", "_cexit", "_close", "_commode", "_errno", "_fdopen",
        "_filelengthi64", "_fileno", "_fmode", "_fstat64", "_initterm", "_iob",
        "_lseeki64", "_onexit", "_read", "_wfopen", "_write", "abort", "atoi", "calloc",
        "exit", "fclose", "ferror", "fflush", "fgetpos", "fopen", "fprintf", "fputc", "fputs",
        "fread", "free", "fsetpos", "fwrite", "islower", "isspace", "isupper",
        "iswctype", "localeconv", "malloc", "memchr", "memcmp", "memcpy", "memmove",
        "memset", "realloc", "setlocale", "setvbuf", "signal", "strchr", "strcmp",
        "strcoll", "strerror", "strftime", "strlen", "strncmp", "strxfrm", "system",
        "towlower", "towupper", "vfprintf", "wcscoll", "wcsftime", "wcslen", "wcsxfrm",
    },
    "user32.dll": {
        "ExitWindowsEx",
    },
}

ENTRY = re.compile(r"^\s+[0-9a-fA-F]+\s+(\d+)\s+(\S+)\s*$")


def imports(path):
    """{dll (lower case): [function, ...]} from the PE import tables."""
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path],
                         capture_output=True, text=True, check=True).stdout
    tables = {}
    current = None
    for line in out.splitlines():
        named = re.match(r"^\s*DLL Name:\s*(\S+)", line)
        if named:
            current = tables.setdefault(named.group(1).lower(), [])
            continue
        if current is None:
            continue
        if not line.strip():
            current = None
            continue
        entry = ENTRY.match(line)
        if entry:
            current.append(entry.group(2))
        elif "Member-Name" not in line:
            current.append("<unnamed import: " + line.strip() + ">")
    return tables


def main():
    paths = sys.argv[1:]
    if not paths:
        print(__doc__)
        return 2
    failures = []
    for path in paths:
        tables = imports(path)
        if not tables:
            failures.append(f"{path}: no import table found (did ./run build run?)")
        count = 0
        for dll, functions in sorted(tables.items()):
            allowed = ALLOWED.get(dll)
            if allowed is None:
                failures.append(f"{path}: imports {dll}, which is not on the {OLDEST} list")
                continue
            for function in functions:
                count += 1
                if function not in allowed:
                    failures.append(f"{path}: {dll} {function} is not on the {OLDEST} list")
        print(f"{path}: {count} imports from {', '.join(sorted(tables))}")
    return finish(failures, f"every import is on the {OLDEST} list")


if __name__ == "__main__":
    sys.exit(main())
