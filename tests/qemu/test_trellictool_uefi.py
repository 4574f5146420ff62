#!/usr/bin/env python3
"""TrellicToolUefi in real firmware, one QEMU boot:

- started by the firmware outside the shell (boot image): one line, no run;
- the production image with no argument, with a missing file, and with an
  image on QEMU, which has no EC (every port reads 0xFF): the run stops at
  the flash-mode acknowledgement and returns EFI_TIMEOUT to the shell, the
  flash never erased;
- the simulator-linked image with a bit that will not program: the verify
  fails ("\\nEC Verify Failed!\\n", then the state line naming the first
  differing address), status EFI_CRC_ERROR, back at the shell with the
  machine on;
- the simulator-linked image flashing the image: QEMU powers off, and the
  simulated flash written out before the power-off equals the image.
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qemu_harness import Checks, boot_with_inputs, efi_status, test_arguments  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "texts"))
from expected_texts import head, printed, raw  # noqa: E402

# The lines as the console shows them, without the line ends around them.
NOT_IN_SHELL = printed("trellictool_uefi.lines.not_in_shell").strip("\r\n")
USAGE_PARTS = [p.strip("\r\n") for p in raw("trellictool_uefi.lines.usage").split("%s")]
VERIFY_DONE = printed("trellictool_uefi.run.verify_done").strip("\r\n")
VERIFY_FAILED = printed("trellictool_uefi.run.verify_failed")
RUN_HEADS = [head(f"trellictool_uefi.run.{phase}_progress").strip("\r\n")
             for phase in ("erase", "program", "verify")]

EFI_INVALID_PARAMETER = 0x8000000000000002
EFI_NOT_FOUND = 0x800000000000000E
EFI_TIMEOUT = 0x8000000000000012
EFI_CRC_ERROR = 0x800000000000001B
REGION = 98304


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def summary(output):
    """The simulator image's "ecsim: key=value ..." line as a dict."""
    for line in output.splitlines():
        if line.startswith("ecsim: accesses="):
            return dict(part.split("=", 1) for part in line[len("ecsim: "):].split())
    return None


def main():
    args = test_arguments({"--efi": "TrellicToolUefi.efi", "--sim-efi": "TrellicToolUefiSim.efi"})
    image = bytes(random.Random(5).randrange(256) for _ in range(REGION))
    # A bit that stays 1 where the image wants a 0.
    stuck_at = 0x9123
    stuck_mask = (~image[stuck_at]) & 0xFF or 0x01
    if image[stuck_at] & stuck_mask:
        image = image[:stuck_at] + bytes([image[stuck_at] & ~stuck_mask & 0xFF]) + image[stuck_at + 1:]
    files = {
        "ec.bin": image,
        # Old contents at power-on (0x5A everywhere), so a missing erase shows.
        "failcfg.txt": f"fill=5A\nfault.stuck_program={stuck_at:x}:{stuck_mask:02x}\nflash_out=failed.bin\n".encode(),
        "goodcfg.txt": b"# a healthy notebook\nfill=5A\nflash_out=passed.bin\n",
    }
    boot = boot_with_inputs(args.work, files)
    boot.add_file(args.efi, "TrellicToolUefi.efi")
    boot.add_file(args.sim_efi, "TrellicToolUefiSim.efi")
    boot.set_boot_image(args.efi)
    commands = [
        "TrellicToolUefi.efi",
        "TrellicToolUefi.efi missing.bin",
        "TrellicToolUefi.efi ec.bin",
        "cp -q failcfg.txt ecsim.cfg",
        "TrellicToolUefiSim.efi ec.bin",
        "rm -q ecsim.cfg",
        "cp -q goodcfg.txt ecsim.cfg",
        "TrellicToolUefiSim.efi ec.bin extra-argument",
    ]
    result = boot.run(commands, timeout=280)
    c = result.commands
    check = Checks()

    check(not result.timed_out, "QEMU did not finish in time")  # the last command powers off
    check(NOT_IN_SHELL in result.preamble,
          "started by the firmware outside the shell, the tool did not say so")

    check(c[0].status == efi_status(EFI_INVALID_PARAMETER), f"no argument: status {c[0].status}")
    check(all(part in c[0].output for part in USAGE_PARTS) and "TrellicToolUefi" in c[0].output,
          "no argument: no usage line with the tool's name")

    check(c[1].status == efi_status(EFI_NOT_FOUND), f"missing file: status {c[1].status}")
    check(printed("trellictool_uefi.lines.no_file", "missing.bin") in c[1].output,
          "missing file: no message")

    check(c[2].ended and c[2].status == efi_status(EFI_TIMEOUT),
          f"no EC: expected EFI_TIMEOUT back at the shell, got {c[2].status}")
    check(all(h not in c[2].output for h in RUN_HEADS),
          "no EC: the run went on past the acknowledgement")

    check(c[4].ended and c[4].status == efi_status(EFI_CRC_ERROR),
          f"failed verify: status {c[4].status}, not EFI_CRC_ERROR")
    check(VERIFY_FAILED in c[4].output, f"failed verify: no {VERIFY_FAILED!r} line")
    # Then the state line, whole through the console, with the first difference.
    failed_state = printed(
        "trellictool_uefi.state.line", raw("trellictool_uefi.state.left"),
        printed("trellictool_uefi.state.erased_written", 0, 0x17FFF, 0, 0x17FFF)
        + printed("trellictool_uefi.state.differs", stuck_at),
        raw("trellictool_uefi.state.check_failed"))
    check(failed_state in c[4].output, "failed verify: no state line with the first difference")
    check(VERIFY_DONE not in c[4].output, "failed verify: a 100% line")
    s = summary(c[4].output) or {}
    check(s.get("powered-off") == "0", f"failed verify: powered off ({s})")
    check(s.get("violations") == "0", f"failed verify: protocol violations ({s})")
    check(s.get("flash-mode") == "0" and s.get("channel") == "0062/0066",
          f"failed verify: EC not back in normal mode at 0x62/0x66 ({s})")

    # The last command powers QEMU off: it starts and never ends.
    check(c[7].started and not c[7].ended, "passed verify: the shell saw a status (no power-off)")
    check(result.exit_code == 0 and not result.finished, "passed verify: QEMU did not power off")
    check(VERIFY_DONE in c[7].output, "passed verify: no 100% verify line")
    s = summary(c[7].output) or {}
    check(s.get("powered-off") == "1", f"passed verify: machine not powered off ({s})")
    check(s.get("violations") == "0", f"passed verify: protocol violations ({s})")
    check(s.get("region-fnv1a") == f"{fnv1a(image):08x}", f"passed verify: flash digest ({s})")
    check(boot.result_bytes("passed.bin")[:REGION] == image,
          "passed verify: passed.bin does not start with the image")

    return check.finish(result, "trellictool_uefi", len(commands))


if __name__ == "__main__":
    sys.exit(main())
