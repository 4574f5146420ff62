#!/usr/bin/env python3
"""Each published TrellicTool.exe has a version resource: FILEVERSION and
PRODUCTVERSION the version from CMake, the strings FileVersion "<version>
(commit <commit>)" and ProductVersion "<version>", the commit this tree was
built from (ec_version.h; a "-dirty" mark is not compared). Read back with
windres, or with --reader: by version_info.exe (the version API of Windows,
as a file's properties show it) under the 32-bit wine.

Usage: test_version_resource.py [--reader VERSION_INFO_EXE WORK_DIR] VERSION EC_VERSION_H EXE..."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import Wine32, finish, require_wine32, stage  # noqa: E402


def build_commit(header):
    text = open(header, encoding="utf-8").read()
    found = re.search(r'^#define EC_PROJECT_COMMIT "([^"]*)"$', text, re.M)
    return found.group(1) if found else None


def windres_values(path):
    """The resource's fields as windres decompiles them (numbers as a.b.c.d),
    or None without a version resource."""
    result = subprocess.run(["x86_64-w64-mingw32-windres", "-i", path, "-O", "rc"],
                            capture_output=True, text=True)
    rc = result.stdout if result.returncode == 0 else ""
    if "VERSIONINFO" not in rc:
        return None
    values = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', rc))
    for key in ("FILEVERSION", "PRODUCTVERSION"):
        found = re.search(rf"^\s*{key} (.*)$", rc, re.M)
        if found:
            values[key] = ".".join(n.strip() for n in found.group(1).split(","))
    return values


def reader_values(reader, work):
    """The same fields as version_info.exe reads them under the 32-bit wine."""
    def values(path):
        stage(work, [reader, path])
        result = Wine32().run(["version_info.exe", os.path.basename(path)], cwd=work, timeout=60)
        if result.exit_code != 0:
            print(result.report())
            return None
        return dict(line.split(" ", 1) for line in result.stdout.splitlines() if " " in line)
    return values


def check(path, version, commit, read=windres_values):
    """The failures of one program."""
    if not os.path.exists(path):
        return [f"{path} is missing (did ./run build run?)"]
    values = read(path)
    if values is None:
        return [f"{path}: no version resource"]
    numbers = ".".join(version.split(".") + ["0"])
    failures = []
    for key in ("FILEVERSION", "PRODUCTVERSION"):
        if values.get(key) != numbers:
            failures.append(f"{path}: {key} {values.get(key, 'missing')}, expected {numbers}")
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
    args = sys.argv[1:]
    read = windres_values
    if args[:1] == ["--reader"] and len(args) > 2:
        require_wine32()
        read = reader_values(args[1], args[2])
        args = args[3:]
    if len(args) < 3:
        print(__doc__)
        return 2
    version, header, programs = args[0], args[1], args[2:]
    commit = build_commit(header)
    if not commit:
        return finish([f"no EC_PROJECT_COMMIT in {header}"], "")
    failures = [f for path in programs for f in check(path, version, commit, read)]
    return finish(failures, f"{len(programs)} programs carry version {version} (commit {commit})")


if __name__ == "__main__":
    sys.exit(main())
