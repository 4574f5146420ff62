#!/usr/bin/env python3
"""Each published UEFI program carries its version as text a person finds
with `strings`: "<program> <version> (commit <commit>)", the version from
CMake and the commit this tree was built from (ec_version.h; a "-dirty"
mark is not compared, so an edit after ./run build does not count).

Usage: test_version_string.py VERSION EC_VERSION_H IMAGE..."""

import os
import re
import subprocess
import sys


def build_commit(header):
    text = open(header, encoding="utf-8").read()
    found = re.search(r'^#define EC_PROJECT_COMMIT "([^"]*)"$', text, re.M)
    return found.group(1) if found else None


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    version, header, images = sys.argv[1], sys.argv[2], sys.argv[3:]
    commit = build_commit(header)
    if not commit:
        print(f"no EC_PROJECT_COMMIT in {header}")
        return 1
    clean = commit.removesuffix("-dirty")
    failures = []
    for image in images:
        if not os.path.exists(image):
            failures.append(f"{image} is missing (did ./run build run?)")
            continue
        program = os.path.splitext(os.path.basename(image))[0]
        lines = subprocess.run(["strings", "-a", image], capture_output=True,
                               text=True, check=True).stdout.splitlines()
        pattern = re.compile(rf"^{re.escape(program)} {re.escape(version)} \(commit ([^)]*)\)$")
        marks = [m for m in map(pattern.match, lines) if m]
        print(f"{image}: {', '.join(m.group(0) for m in marks) or 'no version string'}")
        if not marks:
            failures.append(f"{image}: no \"{program} {version} (commit ...)\"")
        elif marks[0].group(1).removesuffix("-dirty") != clean:
            failures.append(f"{image}: commit {marks[0].group(1)}, this tree {commit}"
                            " (is dist/ from an older build?)")
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
