#!/usr/bin/env python3
"""qvx's flash mode in real firmware, one QEMU boot, with the simulator-
linked qvx.efi (the simulated notebook inside the image):

- `qvx.efi ec.bin 64` on a flash of old contents: status 0, the verify
  line, no failure line, the simulated flash written out afterwards starts
  with the image, the rest of the flash untouched, no protocol violation
  after the program's start and the EC out of flash mode;
- `qvx.efi ec.bin 60`: the size message and exit value 1 (EFI_ABORTED at
  the shell), the flash untouched.
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qemu_harness import Checks, boot_with_inputs, clean, efi_status, test_arguments  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "texts"))
from expected_texts import head, printed, texts  # noqa: E402

# The lines as the console shows them, without the line ends around them.
SIZE_MISMATCH = clean(printed("qvx.image.size_mismatch")).strip("\n")
VERIFY_OK = clean(printed("qvx.flash.verify_ok")).strip("\n")
# A failure line starts with one of these: each of qvx's "..._fail" lines,
# and a wait that ran out.
FAILURES = [clean(head(k)).strip("\n") for k in texts() if k.startswith("qvx.") and k.endswith("_fail")]
FAILURES.append(printed("qvx.stop.time_out"))

IMAGE = 65536
# Exit value 1 reaches the shell as EFI_ABORTED.
EFI_ABORTED = 0x8000000000000015


def summary(output):
    """The test image's "qvxsim: key=value ..." line as a dict."""
    for line in output.splitlines():
        if line.startswith("qvxsim: "):
            return dict(part.split("=", 1) for part in line[len("qvxsim: "):].split() if "=" in part)
    return None


def main():
    args = test_arguments({"--sim-efi": "simulator-linked qvx.efi"})
    rng = random.Random(64)
    image = bytes(rng.randrange(256) for _ in range(IMAGE))
    # Old contents everywhere, so a missing erase or a stray write shows.
    old = bytes((0x5A ^ (i >> 8)) & 0xFF for i in range(2 * IMAGE))
    boot = boot_with_inputs(args.work, {"ec.bin": image, "simflash.bin": old,
                                        "qvxsim.txt": b"ef-dual-status\n"})
    boot.add_file(args.sim_efi, "qvx.efi")
    commands = [
        "qvx.efi ec.bin 60",
        "cp -q simflash.out refused.out",
        "qvx.efi ec.bin 64",
    ]
    result = boot.run(commands, timeout=540)
    c = result.commands
    check = Checks()

    check.boot_ended(result)

    check(c[0].ended and c[0].status == efi_status(EFI_ABORTED),
          f"size mismatch: status {c[0].status}, not exit value 1")
    check(SIZE_MISMATCH in c[0].output, "size mismatch: no message")
    check(boot.result_bytes("refused.out")[: 2 * IMAGE] == old,
          "size mismatch: the flash changed")

    check(c[2].ended and c[2].status == 0, f"flash run: status {c[2].status}, not 0")
    check(VERIFY_OK in c[2].output, "flash run: no verify line")
    shown = [f for f in FAILURES if f in c[2].output]
    check(all(FAILURES) and not shown, f"flash run: a failure line {shown}")
    s = summary(c[2].output) or {}
    check(s.get("violations") == "0",
          f"flash run: protocol violations ({s})")
    check(s.get("flash_mode") == "0", f"flash run: EC still in flash mode ({s})")
    flash = boot.result_bytes("simflash.out")
    check(flash[:IMAGE] == image, "flash run: the simulated flash does not start with the image")
    check(flash[IMAGE : 2 * IMAGE] == old[IMAGE:], "flash run: the next block was touched")

    return check.finish(result, "qvx flash", len(commands))


if __name__ == "__main__":
    sys.exit(main())
