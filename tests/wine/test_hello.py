#!/usr/bin/env python3
"""The Windows toolchain in wine: the 64-bit hello program loads the DLL
built beside it, calls its exports, and exits with the code it was given."""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import Wine, finish, require_wine, stage  # noqa: E402


def mix(a, b):
    return ((a * 31) ^ (b + 0x5A5A)) & 0xFFFFFFFF


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True, help="folder with hello.exe and hello_plugin.dll")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    require_wine()

    work = stage(args.work, [os.path.join(args.dist, "hello.exe"),
                             os.path.join(args.dist, "hello_plugin.dll")])
    wine = Wine()
    failures = []
    reports = []

    def run(argv):
        result = wine.run(argv, cwd=work, timeout=120)
        reports.append(result.report())
        return result

    def check(condition, message):
        if not condition:
            failures.append(message)

    plain = run(["hello.exe", "one", "two words"])
    check(plain.exit_code == 0, "plain run did not exit 0")
    for line in ("hello: argc=3", "hello: argv[1]=<one>", "hello: argv[2]=<two words>",
                 "hello: pointer size 8", f"hello: loaded hello_plugin, mix(7, 9)={mix(7, 9)}"):
        check(line in plain.stdout.splitlines(), f"plain run: missing line {line!r}")

    coded = run(["hello.exe", "exit", "7"])
    check(coded.exit_code == 7, f"exit 7 gave {coded.exit_code}")

    missing = run(["hello.exe", "dll", "no_such_plugin.dll"])
    check(missing.exit_code == 3 and "cannot load no_such_plugin.dll" in missing.stdout,
          "a missing DLL was not reported with exit code 3")

    return finish(failures, "wine hello: 3 runs passed", reports)


if __name__ == "__main__":
    sys.exit(main())
