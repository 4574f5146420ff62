#!/usr/bin/env python3
"""Runs 64-bit Windows programs under wine for the tests.

One private WINEPREFIX (default: <repo>/build/wineprefix) is created on
first use, under a lock so that tests running in parallel never create it
twice; the first start takes about 8 s, later ones about 1 s. WINEDEBUG=-all
keeps wine's own messages out of the program's output, and wine's offers
to install extra runtime components are switched off. Every run is bounded by a time-out.

Library use (see README.md):

    from wine_harness import Wine, require_wine
    require_wine()                               # fails (exit 1) without wine, naming the package
    wine = Wine()
    result = wine.run(["hello.exe", "a"], cwd=stage_dir, timeout=60)
    result.stdout, result.exit_code

The host's wine runs the 64-bit programs. Wine32 runs the 32-bit ones in
the separate root that `./run setup` makes (tools/wine32_root.sh): the same
calls, each run in namespaces of its own that end with it. The exit code is
the low byte of the program's exit value, as a Linux process status carries
it.

Command line: python3 wine_harness.py [--prefix DIR] [--cwd DIR]
    [--timeout S] program.exe [args...]
"""

import argparse
import fcntl
import os
import signal
import shutil
import subprocess
import sys
import tempfile
import time

MISSING = 1
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_PREFIX = os.path.join(REPO, "build", "wineprefix")
WINE32_ROOT = os.path.join(REPO, "tools", "wine32_root.sh")


def wine_missing():
    """Names the package that is missing to run 64-bit programs, or None."""
    if shutil.which("wine") is None:
        return "wine"
    if not os.path.exists("/usr/lib/wine/wine64") and shutil.which("wine64") is None:
        return "wine64"
    return None


def require_wine():
    """Ends the test as failed when wine is missing: a suite that cannot run
    has proved nothing. (`EC_SKIP=wine ./run test` leaves the suite out on
    purpose and says so.)"""
    missing = wine_missing()
    if missing:
        print(f"FAIL: the package {missing} is not installed (./run setup installs it)")
        sys.exit(MISSING)


def wine32_missing():
    """What is missing to run 32-bit programs, or None."""
    if shutil.which("unshare") is None or shutil.which("chroot") is None:
        return "the package util-linux (unshare) and coreutils (chroot)"
    found = subprocess.run([WINE32_ROOT, "check"], capture_output=True, text=True)
    return found.stderr.strip() or "the 32-bit wine root" if found.returncode else None


def require_wine32():
    """As require_wine, for the 32-bit wine root."""
    missing = wine32_missing()
    if missing:
        print(f"FAIL: {missing}")
        sys.exit(MISSING)


class WineResult:
    def __init__(self, argv, stdout, stderr, exit_code, timed_out, seconds):
        self.argv = argv
        self.stdout = stdout.replace("\r\n", "\n")
        self.stderr = stderr.replace("\r\n", "\n")
        self.exit_code = exit_code   # None after a time-out
        self.timed_out = timed_out
        self.seconds = seconds

    def report(self):
        return (f"$ wine {' '.join(self.argv)}\nexit={self.exit_code} timed_out={self.timed_out} "
                f"seconds={self.seconds:.1f}\n--- stdout:\n{self.stdout}--- stderr:\n{self.stderr}")


class Wine:
    def __init__(self, prefix=None):
        self.prefix = os.path.abspath(prefix or os.environ.get("EC_WINEPREFIX", DEFAULT_PREFIX))

    def environment(self, extra=None):
        env = dict(os.environ)
        env.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "WINEARCH": "win64",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=", "DISPLAY": ""})
        env.update(extra or {})
        return env

    def ensure_prefix(self, timeout=180):
        """Creates the prefix once; parallel callers wait for the first."""
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        with open(self.prefix + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if os.path.exists(os.path.join(self.prefix, "system.reg")):
                return
            with tempfile.TemporaryFile() as out:
                subprocess.run(["wine", "wineboot", "--init"], env=self.environment(),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                               timeout=timeout, check=False)
                # wineboot returns before the registry is on disk.
                subprocess.run(["wineserver", "-w"], env=self.environment(),
                               stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                               timeout=timeout, check=False)
            if not os.path.exists(os.path.join(self.prefix, "system.reg")):
                raise RuntimeError(f"wine could not create its prefix in {self.prefix}")

    def command(self, argv, cwd):
        return ["wine"] + list(argv)

    def run(self, argv, cwd=None, timeout=60, env=None, stdin_text=None):
        """Runs argv[0] (a path, or a name in cwd) with wine; returns a
        WineResult. Output goes through files, not pipes: wineserver outlives
        the program and would hold a pipe open."""
        self.ensure_prefix()
        started = time.monotonic()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
                tempfile.TemporaryFile() as feed:
            if stdin_text is not None:
                feed.write(stdin_text.encode())
                feed.seek(0)
            process = subprocess.Popen(self.command(argv, cwd), cwd=cwd, env=self.environment(env),
                                       stdin=feed if stdin_text is not None else subprocess.DEVNULL,
                                       stdout=out, stderr=err, start_new_session=True)
            timed_out = False
            try:
                exit_code = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                timed_out = True
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                exit_code = None
            out.seek(0)
            err.seek(0)
            stdout = out.read().decode("utf-8", errors="replace")
            stderr = err.read().decode("utf-8", errors="replace")
        return WineResult(list(argv), stdout, stderr, exit_code, timed_out, time.monotonic() - started)


class Wine32(Wine):
    """32-bit wine in its own root (tools/wine32_root.sh): the prefix lives
    in the root, cwd is bound in at the same path, EC_* variables pass in.
    Runs are one at a time (the script holds a lock for each). Where the
    kernel runs no 32-bit code they go through qemu-i386-static: one line
    says so, and the time-outs are ten times as long."""

    EMULATED_SLOWER = 10

    def __init__(self):
        super().__init__(prefix="(in the 32-bit wine root)")
        mode = subprocess.run([WINE32_ROOT, "mode"], capture_output=True, text=True)
        if mode.returncode != 0:
            raise RuntimeError(f"the 32-bit wine root: {mode.stderr.strip()}")
        self.emulated = mode.stdout.startswith("emulated")
        if self.emulated:
            print(mode.stdout.split(" ", 1)[1].strip(), flush=True)

    def run(self, argv, cwd=None, timeout=60, env=None, stdin_text=None):
        result = super().run(argv, cwd=cwd, timeout=timeout * (self.EMULATED_SLOWER if self.emulated else 1),
                             env=env, stdin_text=stdin_text)
        # The script's own line about the emulation was told once already.
        result.stderr = "".join(line for line in result.stderr.splitlines(keepends=True)
                                if not (line.startswith("wine32: ")
                                        and "(user-mode emulation)" in line))
        return result

    def environment(self, extra=None):
        env = dict(os.environ)
        env.update(extra or {})
        return env

    def ensure_prefix(self, timeout=180):
        pass  # made with the root by ./run setup

    def command(self, argv, cwd):
        return [WINE32_ROOT, "run", "--cwd", cwd or os.getcwd(), "--", "wine"] + list(argv)

    def leftovers(self, wait=180):
        """Processes still inside the root and mounts still under it: none
        may outlive a run. Looked for under the runs' own lock, which each
        run holds until its last process ends, so that another test's run
        under way is not taken for a leftover of this one's."""
        root = subprocess.run([WINE32_ROOT, "where"], capture_output=True, text=True,
                              check=True).stdout.strip()
        with open(os.path.join(os.path.dirname(root), "run.lock"), "a") as lock:
            deadline = time.monotonic() + wait
            while True:
                try:
                    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except BlockingIOError:
                    if time.monotonic() > deadline:
                        return [f"a process has held the runs' lock for over {wait} s"]
                    time.sleep(0.05)
            return self._leftovers_in(root)

    @staticmethod
    def _leftovers_in(root):
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{pid}/root") == root:
                    found.append(f"process {pid} runs in {root}")
            except OSError:
                pass
        with open("/proc/self/mountinfo") as mounts:
            for line in mounts:
                point = line.split()[4]
                if point == root or point.startswith(root + "/"):
                    found.append(f"{point} is mounted")
        return found


def stage(directory, files):
    """Empties directory and copies files (paths, or (path, name) pairs) in."""
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)
    for entry in files:
        source, name = entry if isinstance(entry, tuple) else (entry, os.path.basename(entry))
        if not os.path.isfile(source):
            raise FileNotFoundError(f"{source} is missing (did ./run build run?)")
        shutil.copyfile(source, os.path.join(directory, name))
    return directory


def finish(failures, passed, reports=()):
    """A check script's exit value: 1 after listing the failures (and the
    reports of the runs behind them), 0 after the line that says what passed."""
    if failures:
        if reports:
            print("\n\n".join(reports))
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    print(passed)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--prefix")
    parser.add_argument("--cwd")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("argv", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    require_wine()
    result = Wine(args.prefix).run(args.argv, cwd=args.cwd, timeout=args.timeout)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr)
    return 124 if result.timed_out else result.exit_code


if __name__ == "__main__":
    sys.exit(main())
