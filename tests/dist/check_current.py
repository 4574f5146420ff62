#!/usr/bin/env python3
"""Refuses to let the suite run programs older than their sources.

  check_current.py tree SOURCE_DIR TEST_TREE   the test tree's programs
  check_current.py dist SOURCE_DIR TEST_TREE   ... and every tree ./run
                                               publishes, and dist/ itself

A program is stale when any file it is built from (ninja's inputs, with the
headers each object was compiled with, from ninja's deps log) or any file
its build files are made from (CMakeLists.txt, cmake/*.cmake) is newer than
it. A file in dist/ must be the very file its tree built.
"""
import filecmp
import os
import re
import subprocess
import sys


def ninja(tree, *args):
    return subprocess.run(["ninja", "-C", tree, *args], capture_output=True,
                          text=True, check=True).stdout


def header_deps(tree):
    """object -> the files the deps log says it was compiled from."""
    deps, current = {}, None
    for line in ninja(tree, "-t", "deps").splitlines():
        if line.startswith("ninja: Entering"):
            continue
        if line and not line.startswith(" "):
            current = line.split(":", 1)[0]
            deps[current] = []
        elif line.strip() and current:
            deps[current].append(line.strip())
    return deps


def mtime(tree, path):
    full = path if os.path.isabs(path) else os.path.join(tree, path)
    try:
        return os.stat(full).st_mtime_ns
    except FileNotFoundError:
        return None


def stale_programs(tree, programs):
    """(program, newer input) for each program older than one of its inputs."""
    problems = []
    if not os.path.exists(os.path.join(tree, "build.ninja")):
        return [(tree, "is not built")]
    built_from = ninja(tree, "-t", "query", "build.ninja")
    manifest = mtime(tree, "build.ninja")
    for path in re.findall(r"^\s+\|?\s*(\S+)$", built_from, re.M):
        t = mtime(tree, path)
        if t is not None and t > manifest:
            return [(tree, f"build files are older than {path}")]
    deps = header_deps(tree)
    targets = {line.split(":", 1)[0] for line in ninja(tree, "-t", "targets", "all").splitlines()}
    for program in programs:
        # A file the build no longer makes (a program renamed since) is run
        # by no test: a leftover, not a stale program.
        if program not in targets:
            continue
        own = mtime(tree, program)
        if own is None:
            problems.append((program, "is missing"))
            continue
        inputs = ninja(tree, "-t", "inputs", program).split()
        files = list(inputs)
        for i in inputs:
            files += deps.get(i, [])
        newer = [f for f in files if (mtime(tree, f) or 0) > own]
        if newer:
            problems.append((program, f"is older than {newer[0]}"))
    return problems


def executables(tree, sub):
    root = os.path.join(tree, sub)
    if not os.path.isdir(root):
        return []
    found = []
    for dirpath, _, names in os.walk(root):
        for n in names:
            p = os.path.join(dirpath, n)
            if os.access(p, os.X_OK) or n.endswith((".efi", ".exe", ".dll", ".DLL")):
                found.append(os.path.relpath(p, tree))
    return sorted(found)


def published(source):
    """(preset, dist folder) from run's CONFIGS table."""
    text = open(os.path.join(source, "run")).read()
    block = re.search(r"^CONFIGS=\((.*?)^\)", text, re.M | re.S).group(1)
    return re.findall(r'^\s*"(\S+)\s+(\S+)"', block, re.M)


def main():
    mode, source, test_tree = sys.argv[1:4]
    problems = []
    own = [p for p in executables(test_tree, "tests") if "/CMakeFiles/" not in p]
    for program, why in stale_programs(test_tree, own + executables(test_tree, "bin")):
        problems.append(f"{os.path.join(test_tree, program)} {why}")
    if mode == "dist":
        for preset, folder in published(source):
            tree = os.path.join(source, "build", preset)
            programs = executables(tree, "bin")
            for program, why in stale_programs(tree, programs):
                problems.append(f"{os.path.join(tree, program)} {why}")
            for program in programs:
                rel = os.path.relpath(program, "bin")
                dist = os.path.join(source, "dist",
                                    rel if rel.startswith("test/") else os.path.join(folder, rel))
                if not os.path.exists(dist):
                    problems.append(f"{os.path.relpath(dist, source)} is missing")
                elif not filecmp.cmp(dist, os.path.join(tree, program), shallow=False):
                    problems.append(f"{os.path.relpath(dist, source)} is not the file build/{preset}/{program} holds")
    if problems:
        print("The tests would run stale programs; run ./run build (or ./run test) first:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    print("dist/ and the build trees are current" if mode == "dist" else "the test tree is current")
    return 0


if __name__ == "__main__":
    sys.exit(main())
