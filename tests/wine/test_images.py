#!/usr/bin/env python3
"""The Windows builds stand alone: each .exe and .dll has the expected PE
format and imports no mingw runtime DLL (libgcc, libstdc++, winpthread are
linked in statically).

Usage: test_images.py <folder> <"PE32" or "PE32+"> [<folder> <format>]..."""

import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import finish  # noqa: E402

RUNTIME_DLL = re.compile(r"^(libstdc\+\+|libgcc|libwinpthread|libssp)", re.I)


def imports(path):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path],
                         capture_output=True, text=True).stdout
    return re.findall(r"DLL Name:\s*(\S+)", out)


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        print(__doc__)
        return 2
    failures = []
    checked = 0
    for folder, fmt in zip(args[0::2], args[1::2]):
        expected = "PE32+ executable" if fmt == "PE32+" else "PE32 executable"
        machine = "x86-64" if fmt == "PE32+" else "Intel 80386"
        files = sorted(glob.glob(os.path.join(folder, "*.exe")) + glob.glob(os.path.join(folder, "*.dll"))
                       + glob.glob(os.path.join(folder, "*.DLL")))
        if not files:
            failures.append(f"no .exe or .dll in {folder} (did ./run build run?)")
        for path in files:
            checked += 1
            kind = subprocess.run(["file", "-b", path], capture_output=True, text=True).stdout.strip()
            dlls = imports(path)
            print(f"{path}: {kind}; imports {', '.join(dlls)}")
            if not kind.startswith(expected) or machine not in kind:
                failures.append(f"{path}: {kind} (expected {expected} {machine})")
            runtime = [d for d in dlls if RUNTIME_DLL.match(d)]
            if runtime:
                failures.append(f"{path} needs {', '.join(runtime)} beside it")
    return finish(failures, f"{checked} Windows files stand alone")


if __name__ == "__main__":
    sys.exit(main())
