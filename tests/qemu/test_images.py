#!/usr/bin/env python3
"""Every UEFI image in the given folders is a PE32+ EFI application for x64."""

import glob
import os
import subprocess
import sys

EXPECTED = "PE32+ executable (EFI application) x86-64"


def main():
    folders = sys.argv[1:]
    images = sorted(p for f in folders for p in glob.glob(os.path.join(f, "*.efi")))
    if not images:
        print(f"no .efi files in {', '.join(folders)} (did ./run build run?)")
        return 1
    failures = []
    for image in images:
        kind = subprocess.run(["file", "-b", image], capture_output=True, text=True).stdout.strip()
        print(f"{os.path.basename(image)}: {kind}")
        if not kind.startswith(EXPECTED):
            failures.append(image)
    if failures:
        print("not PE32+ EFI applications: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
