#!/usr/bin/env python3
"""Each published TrellicTool.exe has a version resource: FILEVERSION and
PRODUCTVERSION the version from CMake, the strings FileVersion "<version>
(commit <commit>)" and ProductVersion "<version>", the commit this tree was
built from (ec_version.h; a "-dirty" mark is not compared). Read back with
windres, as a person reads it in the file's properties.

Usage: test_version_resource.py VERSION EC_VERSION_H EXE..."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import finish  # noqa: E402


def build_commit(header):
    text = open(header, encoding="utf-8").read()
    found = re.search(r'^#define EC_PROJECT_COMMIT "([^"]*)"$', text, re.M)
    return found.group(1) if found else None


def resources(path):
    result = subprocess.run(["x86_64-w64-mingw32-windres", "-i", path, "-O", "rc"],
                            capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else ""


def check(path, version, commit):
    """The failures of one program."""
    if not os.path.exists(path):
        return [f"{path} is missing (did ./run build run?)"]
    rc = resources(path)
    if "VERSIONINFO" not in rc:
        return [f"{path}: no version resource"]
    numbers = ", ".join(version.split(".") + ["0"])
    failures = []
    for key in ("FILEVERSION", "PRODUCTVERSION"):
        found = re.search(rf"^\s*{key} (.*)$", rc, re.M)
        if not found or found.group(1).strip() != numbers:
            failures.append(f"{path}: {key} {found.group(1) if found else 'missing'}, expected {numbers}")
    values = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', rc))
    if values.get("ProductVersion") != version:
        failures.append(f"{path}: ProductVersion {values.get('ProductVersion')!r}, expected {version!r}")
    file_version = re.fullmatch(rf"{re.escape(version)} \(commit ([^)]*)\)", values.get("FileVersion", ""))
    if not file_version:
        failures.append(f"{path}: FileVersion {values.get('FileVersion')!r}, expected"
                        f" \"{version} (commit ...)\"")
    elif file_version.group(1).removesuffix("-dirty") != commit.removesuffix("-dirty"):
        failures.append(f"{path}: commit {file_version.group(1)}, this tree {commit}"
                        " (is dist/ from an older build?)")
    print(f"{path}: FileVersion {values.get('FileVersion')!r}")
    return failures


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    version, header, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    commit = build_commit(header)
    if not commit:
        return finish([f"no EC_PROJECT_COMMIT in {header}"], "")
    failures = [f for path in programs for f in check(path, version, commit)]
    return finish(failures, f"{len(programs)} programs carry version {version} (commit {commit})")


if __name__ == "__main__":
    sys.exit(main())
