#!/usr/bin/env python3
"""TrellicTool.exe under wine with the test doubles of the port driver
library: the 64-bit twin under the host's wine (--bits 64, the default), the
shipped 32-bit program under the 32-bit wine root (--bits 32) with the
32-bit doubles of dist/test/win32/.

  trellictool_wine.py stops --dist REPO/dist --work DIR [--bits N]
      missing library, driver not open, open check missing; with 64 bits
      also a second instance ending at once with 1 while the first waits at
      its prompt
  trellictool_wine.py remote --dist REPO/dist --work DIR --ecsim ECSIM
      over the remote protocol (inpout32.DLL and `ecsim serve`): the SSID
      stop, and a run that reaches the erase of the first sector before the
      EC stops answering
  trellictool_wine.py flash --dist REPO/dist --work DIR --ecsim ECSIM
      a full 96 KB run with the simulator-linked double (sim/inpout32.DLL,
      the machine in-process); the simulated flash then equals the image
  trellictool_wine.py verify --dist REPO/dist --work DIR --ecsim ECSIM
      a bit that will not program: the verify fails, every difference told
  trellictool_wine.py twin --dist REPO/dist --work DIR --ecsim ECSIM
      the full run of the 32-bit program and of its 64-bit twin on two equal
      machines with the same image: the same port accesses, one for one
      (traced by the simulator-linked doubles), the same flash and state
  trellictool_wine.py prompt --dist REPO/dist --work DIR --ecsim ECSIM
      the full run (64-bit), then Ctrl-C at the prompt: the program stays
      and ends with 0 at the key

Exit 0 on success, 1 on a failure (with a readable account).
"""

import argparse
import filecmp
import itertools
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from wine_harness import Wine, Wine32, require_wine, require_wine32, stage  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "texts"))
from expected_texts import head, printed  # noqa: E402

SSID_FAILED = printed("trellictool.lines.ssid_failed")

DRIVER_MISSING = printed("trellictool.lines.driver_load_failed")
DRIVER_CLOSED = printed("trellictool.lines.driver_not_open")
CHECK_MISSING = printed("trellictool.lines.driver_check_failed")
SUCCESS = printed("trellictool.run.success")
# The start of the identification, settings and run lines of a good run.
RUN_START = [printed("trellictool.lines.driver_ready"), printed("run.spi_id", 0xef, 0x40, 0x14),
             printed("trellictool.lines.image_file", "ec.bin")
             + printed("trellictool.lines.image_size", 96)]
# Every line that tells of a failure: none may show in a good run.
FAILURE_LINES = [printed("trellictool.run.verify_failed"), head("trellictool.run.difference"),
                 DRIVER_MISSING, DRIVER_CLOSED, CHECK_MISSING,
                 head("trellictool.lines.backend_failed"),
                 printed("trellictool.lines.config_failed"),
                 printed("trellictool.lines.image_failed"), SSID_FAILED,
                 head("trellictool.lines.part_too_small"), head("run.stop.status_wait"),
                 head("run.stop.busy"), head("trellictool.state.line")]


class Failure(Exception):
    pass


def expect(condition, message, result=None):
    if not condition:
        raise Failure(message + ("\n" + result.report() if result is not None else ""))


class Build:
    """One width of the program: its exe, its doubles, its wine."""

    def __init__(self, dist, bits):
        self.bits = bits
        self.exe = os.path.join(dist, "windows-x64" if bits == 64 else "windows", "TrellicTool.exe")
        self.doubles = os.path.join(dist, "test") if bits == 64 else os.path.join(dist, "test", "win32")
        self.wine = Wine() if bits == 64 else Wine32()

    def files(self, variant):
        """The exe and, unless None, the double `variant` as inpout32.DLL."""
        files = [self.exe]
        if variant is not None:
            files.append((os.path.join(self.doubles, variant), "inpout32.DLL"))
        return files

    def check_leftovers(self, what):
        """Nothing of a 32-bit run stays mounted or running."""
        if isinstance(self.wine, Wine32):
            left = self.wine.leftovers()
            expect(not left, f"{what}: left after the run: {left}")


def check_stop(build, work, variant, message):
    """The tool stops with `message` (and the pause prompt) and exit 2."""
    stage(work, build.files(variant))
    result = build.wine.run(["TrellicTool.exe"], cwd=work, timeout=60, stdin_text="\n")
    expect(result.exit_code == 2, f"{variant}: exit code", result)
    expect(result.stdout.startswith(message), f"{variant}: expected {message!r} first", result)
    # No port was touched: without EC_PORTS the double would have stopped with 74.
    expect("test double" not in result.stderr, f"{variant}: a port was used", result)
    build.check_leftovers(str(variant))


def port_export_missing(build, work):
    """A driver library whose open check answers but which has no port
    export: bound ("Init Sucessful"), then at the first port access the
    driver message, the pause and exit 2, never 0 (the run did not pass)."""
    stage(work, build.files("inpout32-no-port-exports.DLL"))
    result = build.wine.run(["TrellicTool.exe"], cwd=work, timeout=60, stdin_text="\n")
    expect(result.exit_code == 2, "no port export: exit code", result)
    ready = printed("trellictool.lines.driver_ready")
    expect(result.stdout.startswith(ready), "no port export: the driver line first", result)
    expect(CHECK_MISSING in result.stdout[len(ready):], "no port export: the driver message", result)
    build.check_leftovers("no port export")


def second_instance(build, work):
    """While the first instance waits at its prompt (driver not open, guard
    still held), a second one ends at once with 1 and prints nothing."""
    wine = build.wine
    first_dir = stage(os.path.join(work, "first"), build.files("inpout32-driver-closed.DLL"))
    second_dir = stage(os.path.join(work, "second"), build.files("inpout32.DLL"))
    wine.ensure_prefix()
    with tempfile.TemporaryFile() as out:
        first = subprocess.Popen(["wine", "TrellicTool.exe"], cwd=first_dir,
                                 env=wine.environment(), stdin=subprocess.PIPE, stdout=out,
                                 stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            text = ""
            while time.monotonic() < deadline:
                out.seek(0)
                text = out.read().decode(errors="replace")
                if "Press any key" in text or first.poll() is not None:
                    break
                time.sleep(0.1)
            expect(text.replace("\r\n", "\n").startswith(DRIVER_CLOSED) and first.poll() is None,
                   f"first instance is not waiting at its prompt: {text!r}")
            result = wine.run(["TrellicTool.exe"], cwd=second_dir, timeout=30)
            expect(result.exit_code == 1, "second instance: exit code 1 expected", result)
            expect(result.stdout == "", "second instance printed something", result)
            expect(result.seconds < 10, "second instance did not end at once", result)
            first.stdin.write(b"\n")
            first.stdin.close()
            expect(first.wait(timeout=30) == 2, "first instance: exit code")
            # With the first gone the same start gets past the guard: it binds
            # the driver and stops at its first port access (no EC_PORTS).
            again = wine.run(["TrellicTool.exe"], cwd=second_dir, timeout=30)
            expect(again.stdout.startswith("Init Sucessful") and again.exit_code == 74,
                   "second instance alone: expected the driver line, then the double's stop",
                   again)
        finally:
            if first.poll() is None:
                first.kill()
                first.wait()


def stops(args):
    build = Build(args.dist, args.bits)
    check_stop(build, os.path.join(args.work, "missing"), None, DRIVER_MISSING)
    check_stop(build, os.path.join(args.work, "no-check"), "inpout32-no-open-check.DLL",
               CHECK_MISSING)
    port_export_missing(build, os.path.join(args.work, "no-port-export"))
    if args.bits == 64:
        second_instance(build, os.path.join(args.work, "instances"))
    else:
        # The guard is the same code in both widths; one wineserver per run
        # here, so the closed driver is tried on its own.
        check_stop(build, os.path.join(args.work, "closed"), "inpout32-driver-closed.DLL",
                   DRIVER_CLOSED)
    print(f"TrellicTool.exe ({args.bits}-bit) stops as it should under wine")


def start_server(ecsim, machine, log_dir):
    out = open(os.path.join(log_dir, "serve.out"), "w+")
    err = open(os.path.join(log_dir, "serve.err"), "w+")
    server = subprocess.Popen([ecsim, "serve", machine, "--listen", "tcp:127.0.0.1:0", "--once",
                               "--log", os.path.join(log_dir, "serve.log")],
                              stdout=out, stderr=err)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        out.seek(0)
        match = re.search(r"^listening on (tcp:\S+)$", out.read(), re.M)
        if match:
            return server, match.group(1), err
        if server.poll() is not None:
            break
        time.sleep(0.05)
    err.seek(0)
    server.kill()
    raise Failure(f"ecsim serve did not start: {err.read()}")


def write_config(work, ssid="0x2B1D"):
    with open(os.path.join(work, "TrellicConfig.ini"), "w", newline="\r\n") as f:
        f.write(f"FILE=ec.bin\nSSID={ssid}\nShutDown=0\n")


def image_bytes():
    return bytes(random.Random(4).randrange(256) for _ in range(98304))


def write_image(work):
    image = image_bytes()
    with open(os.path.join(work, "ec.bin"), "wb") as f:
        f.write(image)
    return image


def show(ecsim, machine):
    return subprocess.run([ecsim, "show", machine], check=True, capture_output=True,
                          text=True).stdout.splitlines()


def expect_state(ecsim, machine, lines, what):
    state = show(ecsim, machine)
    for line in lines:
        expect(line in state, f"{what}: machine state: {line} expected: {state}")


def served_run(build, ecsim, work, machine, what):
    """One run of the tool in `work` against `ecsim serve` over tcp (the
    session logged to work/serve.log); the server must end cleanly."""
    server, address, server_err = start_server(ecsim, machine, work)
    try:
        result = build.wine.run(["TrellicTool.exe"], cwd=work, timeout=120,
                                env={"EC_PORTS": address}, stdin_text="\n")
        expect(server.wait(timeout=60) == 0, f"{what}: ecsim serve did not end cleanly")
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
    with open(os.path.join(work, "serve.log")) as f:
        log = f.read()
    expect("violation" not in log, f"{what}: a protocol violation:\n{log}", result)
    build.check_leftovers(what)
    return result, log


def remote(args):
    """The remote double against `ecsim serve`: the wire itself."""
    build = Build(args.dist, args.bits)
    # SSID mismatch: the project check reads the SSID and stops; the flash
    # is untouched and no flash command went out.
    work = stage(os.path.join(args.work, "ssid"), build.files("inpout32.DLL"))
    write_image(work)
    write_config(work, ssid="0x1234")
    machine = os.path.join(work, "machine")
    subprocess.run([args.ecsim, "new", machine, "--ssid", "4321"], check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(machine, "flash.bin"), "rb") as f:
        before = f.read()
    result, log = served_run(build, args.ecsim, work, machine, "SSID stop")
    expect(result.exit_code == 2, "SSID stop: exit code", result)
    expect(SSID_FAILED in result.stdout
           and head("trellictool.run.erase_progress") not in result.stdout,
           "SSID stop: expected the SSID line and no erase", result)
    expect("SPI 0x20" not in log and "flash mode entered" not in log,
           f"SSID stop: flash commands went out:\n{log}", result)
    with open(os.path.join(machine, "flash.bin"), "rb") as f:
        expect(f.read() == before, "SSID stop: the flash changed")
    expect_state(args.ecsim, machine, ["flash_mode=0", "violations=0", "ec_outcome=none"],
                 "SSID stop")

    # A run through identification, flash mode and the first sector's
    # erase; the EC stops answering while that erase is busy (it starts at
    # about the 400th access and takes 45 ms of modelled time: 900 accesses
    # of 50 us), so the run ends after some 800 round trips with the erase
    # named, however slow the machine (the tool bounds its waits in real
    # time).
    work = stage(os.path.join(args.work, "first-sector"), build.files("inpout32.DLL"))
    write_image(work)
    write_config(work)
    machine = os.path.join(work, "machine")
    subprocess.run([args.ecsim, "new", machine, "--ssid", "2b1d", "--set", "access_ns=50000",
                    "--set", "fault.die_after=800"], check=True, stdout=subprocess.DEVNULL)
    result, log = served_run(build, args.ecsim, work, machine, "first sector")
    for piece in RUN_START:
        expect(piece in result.stdout, f"first sector: missing {piece!r}", result)
    expect(re.search(r" while erasing sector 0x0\s", result.stdout),
           "first sector: the stop does not name the first sector's erase", result)
    expect(SUCCESS not in result.stdout and result.exit_code == 2,
           "first sector: expected a failed run (exit 2)", result)
    for piece in ["EC command 0xDC EC_CMD_ENTER_FLASH", "flash mode entered",
                  "SPI 0x20 SE_4K address 0x000000", "machine stopped answering"]:
        expect(piece in log, f"first sector: the session log lacks {piece!r}:\n{log}", result)
    expect("SE_4K address 0x001000" not in log, "first sector: a second erase went out", result)
    expect_state(args.ecsim, machine, ["dead=1", "violations=0"], "first sector")
    print(f"TrellicTool.exe ({args.bits}-bit) worked the remote protocol under wine")


def sim_run(build, work, ecsim, timeout, settings=(), trace=None):
    """A full 96 KB run in `work` with the simulator-linked double on a new
    default machine (an EC that takes a byte after two status reads, 1 us a
    modelled access, 45 ms a sector erase) plus `settings`; with `trace`,
    every access also goes to that file in `work`. Returns the result, the
    image and the machine's folder."""
    stage(work, build.files(os.path.join("sim", "inpout32.DLL")))
    image = write_image(work)
    write_config(work)
    machine = os.path.join(work, "machine")
    subprocess.run([ecsim, "new", machine, "--ssid", "2b1d"]
                   + [a for s in settings for a in ("--set", s)],
                   check=True, stdout=subprocess.DEVNULL)
    ports = "sim:machine" if trace is None else f"trace:{trace}:sim:machine"
    result = build.wine.run(["TrellicTool.exe"], cwd=work, timeout=timeout,
                            env={"EC_PORTS": ports}, stdin_text="\n")
    build.check_leftovers("full run")
    return result, image, machine


def expect_flashed(build, ecsim, result, image, machine):
    """A good full run: its lines, exit 0, the flash equal to the image and
    the machine back in normal mode, on and without violations."""
    what = f"full run ({build.bits}-bit)"
    expect(result.exit_code == 0, f"{what}: exit code", result)
    out = result.stdout
    for piece in RUN_START + [printed("trellictool.run.erase_done"),
                              printed("trellictool.run.program_done"),
                              printed("trellictool.run.verify_done") + SUCCESS]:
        expect(piece in out, f"{what}: missing {piece!r}", result)
    for line in FAILURE_LINES:
        expect(line not in out, f"{what}: a failure line {line!r}", result)
    expect(result.stderr == "", f"{what}: the double complained", result)
    with open(os.path.join(machine, "flash.bin"), "rb") as f:
        flashed = f.read()
    expect(flashed[:98304] == image, f"{what}: the simulated flash differs from the image")
    expect(flashed[98304:] == b"\xff" * (len(flashed) - 98304),
           f"{what}: the simulated flash changed beyond the image")
    expect_state(ecsim, machine, ["ec_channel=0x62/0x66", "flash_mode=0", "powered_off=0",
                                  "violations=0", "ec_outcome=done", "dead=0"], what)
    return flashed


def flash(args):
    """A full 96 KB run with the machine in-process (the simulator-linked
    double): no socket per read, so it takes seconds."""
    build = Build(args.dist, args.bits)
    result, image, machine = sim_run(build, args.work, args.ecsim, args.timeout)
    expect_flashed(build, args.ecsim, result, image, machine)
    print(f"TrellicTool.exe ({args.bits}-bit) flashed the simulated notebook under wine"
          f" in {result.seconds:.1f} s")


def verify(args):
    """A bit of the image that will not program: the program goes on to the
    verify, which finds that one byte, tells it, and the run fails; flash
    mode is left and the machine stays on."""
    build = Build(args.dist, args.bits)
    image = image_bytes()
    address = next(i for i in range(0x4000, len(image)) if image[i] != 0xFF)
    mask = ~image[address] & 0xFF
    result, image, machine = sim_run(build, args.work, args.ecsim, args.timeout,
                                     settings=[f"fault.stuck_program={address:x}:{mask:02x}"])
    out = result.stdout
    expect(result.exit_code == 2, "failed verify: exit code 2 expected", result)
    for piece in RUN_START + [printed("trellictool.run.erase_done"),
                              printed("trellictool.run.program_done")]:
        expect(piece in out, f"failed verify: missing {piece!r}", result)
    expect(printed("trellictool.run.verify_failed") in out, "failed verify: no verify line", result)
    # The one byte, as read back (the stuck bits still erased) and as meant.
    told = printed("trellictool.run.difference", image[address] | mask, image[address])
    expect(out.count(head("trellictool.run.difference")) == 1 and told.strip() in out,
           f"failed verify: expected just {told!r}", result)
    expect(SUCCESS not in out and printed("trellictool.run.verify_done") not in out,
           "failed verify: told as a success", result)
    with open(os.path.join(machine, "flash.bin"), "rb") as f:
        flashed = f.read()
    expect(flashed[address] == 0xFF and flashed[:address] == image[:address]
           and flashed[address + 1:98304] == image[address + 1:],
           "failed verify: the flash is not the image but for the stuck byte")
    expect_state(args.ecsim, machine, ["ec_channel=0x62/0x66", "flash_mode=0", "powered_off=0",
                                       "violations=0", "dead=0"], "failed verify")
    print(f"TrellicTool.exe ({args.bits}-bit) told the failed verify under wine")


def first_difference(path_a, path_b):
    """The first line where two traces differ, as (number, line a, line b),
    or None; a missing line reads as ''."""
    if filecmp.cmp(path_a, path_b, shallow=False):
        return None
    with open(path_a) as a, open(path_b) as b:
        for number, (line_a, line_b) in enumerate(itertools.zip_longest(a, b, fillvalue=""), 1):
            if line_a != line_b:
                return number, line_a.strip(), line_b.strip()
    return None


def twin(args):
    """The shipped 32-bit program and its 64-bit twin, one full run each on
    equal machines with the same image: the same accesses in the same
    order, each read answered alike, so the same flash and state after."""
    runs = {}
    for bits in (64, 32):
        build = Build(args.dist, bits)
        work = os.path.join(args.work, f"{bits}-bit")
        result, image, machine = sim_run(build, work, args.ecsim, args.timeout,
                                         trace="trace.txt")
        flashed = expect_flashed(build, args.ecsim, result, image, machine)
        runs[bits] = (os.path.join(work, "trace.txt"), flashed, show(args.ecsim, machine))
    with open(runs[32][0]) as f:
        accesses = sum(1 for _ in f)
    expect(accesses > 98304, f"the trace holds only {accesses} accesses")
    difference = first_difference(runs[64][0], runs[32][0])
    expect(difference is None, "the 32-bit program's accesses differ from the 64-bit twin's at"
           " access %d: 64-bit %r, 32-bit %r" % difference if difference else "")
    expect(runs[64][1] == runs[32][1], "the two runs left different flash contents")
    expect(runs[64][2] == runs[32][2],
           f"the two runs left different machines:\n{runs[64][2]}\n{runs[32][2]}")
    for bits in (64, 32):
        os.remove(runs[bits][0])  # tens of MB each; the runs passed
    print(f"the 32-bit TrellicTool.exe made the same {accesses} port accesses as its 64-bit twin")


def prompt(args):
    """Ctrl-C at the prompt after a passed run: the run has ended, so the
    program stays to end as its run did (exit 0), not as interrupted. wine
    hands a SIGINT to the program as Windows hands it Ctrl-C; the shell's
    "pause" does not see it here, so a key ends the prompt afterwards."""
    expect(args.bits == 64, "prompt: the 64-bit twin under the host's wine only")
    build = Build(args.dist, args.bits)
    wine = build.wine
    wine.ensure_prefix()
    work = stage(args.work, build.files(os.path.join("sim", "inpout32.DLL")))
    write_image(work)
    write_config(work)
    subprocess.run([args.ecsim, "new", os.path.join(work, "machine"), "--ssid", "2b1d"],
                   check=True, stdout=subprocess.DEVNULL)
    keys_in, keys = os.pipe()
    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen(["wine", "TrellicTool.exe"], cwd=work,
                                   env=wine.environment({"EC_PORTS": "sim:machine"}),
                                   stdin=keys_in, stdout=out, stderr=subprocess.DEVNULL)
        os.close(keys_in)
        try:
            deadline = time.monotonic() + args.timeout
            text = ""
            while "Press any key" not in text and process.poll() is None:
                expect(time.monotonic() < deadline, "prompt: no prompt in time")
                time.sleep(0.1)
                out.seek(0)
                text = out.read().decode("utf-8", errors="replace")
            expect(process.poll() is None, f"prompt: ended before its prompt: {text}")
            expect(SUCCESS in text, f"prompt: no success line before the prompt: {text}")
            process.send_signal(signal.SIGINT)
            time.sleep(2)
            expect(process.poll() is None,
                   f"prompt: Ctrl-C at the prompt ended the program ({process.returncode})")
            os.write(keys, b"\n")
            exit_code = process.wait(timeout=30)
        finally:
            os.close(keys)
            if process.poll() is None:
                process.kill()
                process.wait()
    expect(exit_code == 0, f"prompt: exit code {exit_code} after Ctrl-C and a key")
    print("TrellicTool.exe took Ctrl-C at its prompt after a passed run and ended with 0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["stops", "remote", "flash", "verify", "twin", "prompt"])
    parser.add_argument("--dist", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--ecsim")
    parser.add_argument("--bits", type=int, choices=[32, 64], default=64)
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()
    require_wine()
    if args.bits == 32 or args.mode == "twin":
        require_wine32()
    try:
        {"stops": stops, "remote": remote, "flash": flash, "verify": verify,
         "twin": twin, "prompt": prompt}[args.mode](args)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
