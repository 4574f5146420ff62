#!/usr/bin/env python3
"""Boots QEMU with OVMF into the UEFI Shell and runs shell commands in one boot.

The harness gathers the given files and a generated startup.nsh in a
directory, puts them on a FAT disk image (mtools), boots QEMU/OVMF on it (a
private copy of OVMF_VARS, no network, no display, no reboot), captures the
console as it reaches the serial line, ends the boot with `reset -s` after
the last command, and copies the disk's files back out so that tests can
check what the programs wrote. (QEMU's fat:rw: directory disk is not used:
its write-back lost data past 32 KB and ignored a delete in our tests.) Each command is
framed by markers and followed by `%lasterror%`, so every command's output
and status can be checked separately.

Library use (see README.md):

    from qemu_harness import Boot, require_qemu
    require_qemu()                       # fails (exit 1) without QEMU, naming the package
    boot = Boot(work_dir)
    boot.add_file("dist/uefi/hello.efi")
    result = boot.run(["hello.efi a b", "hello.efi status 8000000000000002"])
    result.commands[0].output, result.commands[1].status

Command line: python3 qemu_harness.py --work DIR --file PATH[=NAME] ...
    --command "CMD" ... [--boot-image PATH] [--timeout SECONDS]
prints each command's cleaned output and status; exit 0 when every command
ran, 1 otherwise (also when QEMU, OVMF or mtools is missing).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

QEMU = "qemu-system-x86_64"
OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"

_BEGIN = "@@EC-BEGIN"
_END = "@@EC-END"
_ESCAPES = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78cDEHMZ])")


# What a boot needs, and the package that brings it.
_NEEDS = ((QEMU, "qemu-system-x86"), ("mformat", "mtools"), ("mcopy", "mtools"))
_FIRMWARE = ((OVMF_CODE, "ovmf"), (OVMF_VARS, "ovmf"))


def qemu_missing():
    """Names what is missing to boot QEMU/OVMF and its package, or None."""
    for tool, package in _NEEDS:
        if shutil.which(tool) is None:
            return f"{tool} (package {package})"
    for path, package in _FIRMWARE:
        if not os.path.exists(path):
            return f"{path} (package {package})"
    return None


def require_qemu():
    """Ends the test as failed when QEMU, OVMF or mtools is missing: a suite
    that cannot run has proved nothing. (`EC_SKIP=qemu ./run test` leaves
    the suite out on purpose and says so.)"""
    missing = qemu_missing()
    if missing:
        print(f"FAIL: {missing} is not installed (./run setup installs it)")
        sys.exit(1)


def clean(text):
    """Console text as a test wants it: escape sequences removed, line ends
    made "\\n" ("\\r\\n" and "\\n\\r" become one line end; a lone "\\r", as
    a progress line starts with, becomes a line end too)."""
    text = _ESCAPES.sub("", text)
    text = re.sub(r"\r+\n", "\n", text)
    text = re.sub(r"\n\r+", "\n", text)
    return text.replace("\r", "\n")


def efi_status(code):
    """The value %lasterror% shows for an EFI status: the shell drops the
    error bit, so EFI_INVALID_PARAMETER (0x8000000000000002) shows as 0x2."""
    return code & ~(1 << 63)


def test_arguments(programs):
    """A QEMU test's command line: --work and one required option per
    program (option -> help text); ends the test as failed without QEMU."""
    parser = argparse.ArgumentParser()
    for option, text in programs.items():
        parser.add_argument(option, required=True, help=text)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    require_qemu()
    return args


def boot_with_inputs(work_dir, inputs):
    """A Boot in work_dir/boot carrying the given input files (name ->
    bytes), which are first written to work_dir/inputs."""
    work = os.path.abspath(work_dir)
    folder = os.path.join(work, "inputs")
    os.makedirs(folder, exist_ok=True)
    boot = Boot(os.path.join(work, "boot"))
    for name, content in inputs.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(content)
        boot.add_file(path, name)
    return boot


class CommandResult:
    def __init__(self, command):
        self.command = command
        self.output = ""       # cleaned text the command printed
        self.status = None     # %lasterror% as a number, None if it never ended
        self.started = False
        self.ended = False

    def __repr__(self):
        return f"CommandResult({self.command!r}, status={self.status}, ended={self.ended})"



class Checks:
    """Collects the failed checks of one boot and reports them together:
    check(condition, message) for each, then `return check.finish(...)`."""

    def __init__(self):
        self.failures = []

    def __call__(self, condition, message):
        if not condition:
            self.failures.append(message)

    def fail(self, message):
        self.failures.append(message)

    def boot_ended(self, result):
        """The boot ran every command and reached the end of startup.nsh."""
        self(not result.timed_out, "QEMU did not finish in time")
        self(result.finished, "the boot did not reach the end of startup.nsh")

    def finish(self, result, name, count):
        if self.failures:
            print(result.report())
            print("\nFAILED:\n  " + "\n  ".join(self.failures))
            return 1
        print(f"qemu {name}: {count} commands passed in one boot ({result.seconds:.1f} s)")
        return 0

class BootResult:
    def __init__(self, commands, raw, exit_code, timed_out, seconds):
        self.raw = raw                  # console bytes as captured (decoded)
        self.text = clean(raw)          # the whole console, cleaned
        self.exit_code = exit_code      # QEMU's exit code, None after a time-out
        self.timed_out = timed_out
        self.seconds = seconds
        self.commands = [CommandResult(c) for c in commands]
        self.preamble = ""              # everything before the first command
        self.finished = False           # the closing `reset -s` was reached
        self._split()

    def _split(self):
        text = self.text
        first = text.find(f"{_BEGIN} 0\n")
        self.preamble = text if first < 0 else text[:first]
        for index, result in enumerate(self.commands):
            begin = text.find(f"{_BEGIN} {index}\n")
            if begin < 0:
                continue
            result.started = True
            body_start = begin + len(f"{_BEGIN} {index}\n")
            # The marker may follow output that ended without a line end.
            end = re.compile(rf"{_END} {index} (0x[0-9A-Fa-f]+|\S*)\s*$", re.M).search(text, body_start)
            if end is None:
                result.output = text[body_start:]
                continue
            result.output = text[body_start:end.start()]
            result.ended = True
            try:
                result.status = int(end.group(1), 16)
            except ValueError:
                result.status = None
        self.finished = "@@EC-DONE" in text

    def report(self):
        """A readable account of the boot, for a failing test's log."""
        lines = [f"QEMU exit={self.exit_code} timed_out={self.timed_out} "
                 f"seconds={self.seconds:.1f} finished={self.finished}"]
        for index, c in enumerate(self.commands):
            status = "never ended" if not c.ended else hex(c.status) if c.status is not None else "?"
            lines.append(f"--- [{index}] {c.command}  (status {status})")
            lines.append(c.output.rstrip("\n"))
        lines.append("--- console tail:")
        lines.append(self.text[-3000:])
        return "\n".join(lines)


class Boot:
    """One QEMU boot in work_dir (emptied first)."""

    def __init__(self, work_dir, memory_mb=256):
        self.work_dir = os.path.abspath(work_dir)
        self.memory_mb = memory_mb
        self.files = []          # (source, name in the FAT directory)
        self.boot_image = None

    def add_file(self, source, name=None):
        """Puts a file into the FAT directory (under name, default its own)."""
        self.files.append((source, name or os.path.basename(source)))
        return self

    def set_boot_image(self, source):
        """Installs an image as EFI/BOOT/BOOTX64.EFI: the firmware starts it
        before the shell, outside any shell (no shell parameters); its output
        lands in BootResult.preamble. The shell and startup.nsh follow."""
        self.boot_image = source
        return self

    @property
    def fat_dir(self):
        """The files as they went onto the disk."""
        return os.path.join(self.work_dir, "fat")

    @property
    def result_dir(self):
        """The disk's files after the boot, as the programs left them."""
        return os.path.join(self.work_dir, "after")

    def result_bytes(self, name):
        """A file's bytes as the boot left it on the disk; b"" if missing."""
        path = os.path.join(self.result_dir, name)
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    @property
    def disk_image(self):
        return os.path.join(self.work_dir, "disk.img")

    def _make_disk(self):
        total = 0
        for root, _, names in os.walk(self.fat_dir):
            total += sum(os.path.getsize(os.path.join(root, n)) for n in names)
        size = max(64 << 20, 2 * total + (32 << 20))
        with open(self.disk_image, "wb") as image:
            image.truncate(size)
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        subprocess.run(["mformat", "-i", self.disk_image, "-F", "-v", "ECTEST", "::"],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        entries = sorted(os.listdir(self.fat_dir))
        subprocess.run(["mcopy", "-i", self.disk_image, "-s", "-o"]
                       + [os.path.join(self.fat_dir, e) for e in entries] + ["::/"],
                       check=True, env=env)

    def _extract_disk(self):
        os.makedirs(self.result_dir)
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        subprocess.run(["mcopy", "-i", self.disk_image, "-s", "-n", "::/*", self.result_dir + "/"],
                       check=False, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _prepare(self, commands):
        if os.path.isdir(self.work_dir):
            shutil.rmtree(self.work_dir)
        os.makedirs(self.fat_dir)
        for source, name in self.files:
            if not os.path.isfile(source):
                raise FileNotFoundError(f"{source} is missing (did ./run build run?)")
            target = os.path.join(self.fat_dir, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(source, target)
        if self.boot_image:
            target = os.path.join(self.fat_dir, "EFI", "BOOT", "BOOTX64.EFI")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(self.boot_image, target)
        lines = ["@echo -off", "fs0:"]
        for index, command in enumerate(commands):
            lines.append(f"echo {_BEGIN} {index}")
            lines.append(command)
            lines.append(f"echo {_END} {index} %lasterror%")
        lines += ["echo @@EC-DONE", "reset -s", ""]
        with open(os.path.join(self.fat_dir, "startup.nsh"), "w", newline="\r\n") as script:
            script.write("\n".join(lines))
        shutil.copyfile(OVMF_VARS, os.path.join(self.work_dir, "OVMF_VARS.fd"))
        self._make_disk()

    @staticmethod
    def _skip_countdown(process, log_path, deadline):
        """Presses one key when the shell offers to skip its 5 s countdown
        before startup.nsh ("any other key to continue"); nothing else is
        ever typed, so the programs never see a key."""
        while time.monotonic() < deadline and process.poll() is None:
            with open(log_path, "rb") as log:
                if b"any other key to continue" in log.read():
                    try:
                        process.stdin.write(b"\r")
                        process.stdin.flush()
                    except OSError:
                        pass
                    return
            time.sleep(0.1)

    def run(self, commands, timeout=180):
        """Boots, runs the commands in order, returns a BootResult. A command
        that powers the machine off ends the boot: later ones never start."""
        missing = qemu_missing()
        if missing:
            raise RuntimeError(f"{missing} is not installed")
        self._prepare(commands)
        log_path = os.path.join(self.work_dir, "console.log")
        argv = [QEMU, "-machine", "q35", "-m", str(self.memory_mb),
                "-nographic", "-no-reboot", "-net", "none",
                "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF_CODE}",
                "-drive", f"if=pflash,format=raw,file={os.path.join(self.work_dir, 'OVMF_VARS.fd')}",
                "-drive", f"file={self.disk_image},format=raw,media=disk"]
        started = time.monotonic()
        timed_out = False
        with open(log_path, "wb") as log:
            process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=log,
                                       stderr=subprocess.STDOUT, cwd=self.work_dir)
            deadline = started + timeout
            self._skip_countdown(process, log_path, deadline)
            try:
                exit_code = process.wait(timeout=max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                timed_out = True
                process.kill()
                process.wait()
                exit_code = None
            process.stdin.close()
        seconds = time.monotonic() - started
        self._extract_disk()
        with open(log_path, "rb") as log:
            raw = log.read().decode("utf-8", errors="replace")
        return BootResult(commands, raw, exit_code, timed_out, seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", required=True, help="scratch directory (emptied)")
    parser.add_argument("--file", action="append", default=[], help="PATH or PATH=NAME")
    parser.add_argument("--command", action="append", default=[], help="shell command")
    parser.add_argument("--boot-image", help="image the firmware starts before the shell")
    parser.add_argument("--timeout", type=float, default=180)
    args = parser.parse_args()
    require_qemu()
    boot = Boot(args.work)
    for entry in args.file:
        source, _, name = entry.partition("=")
        boot.add_file(source, name or None)
    if args.boot_image:
        boot.set_boot_image(args.boot_image)
    result = boot.run(args.command, timeout=args.timeout)
    print(result.report())
    return 0 if all(c.ended for c in result.commands) and result.finished else 1


if __name__ == "__main__":
    sys.exit(main())
