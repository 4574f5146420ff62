#!/usr/bin/env python3
"""qvx.efi in real firmware, one QEMU boot: the production image with no
argument (banner and usage, EFI_SUCCESS) and with arguments (QEMU has no EC:
the decode warning and EFI_ABORTED), and the simulator-linked image saving,
showing versions and summing a file."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qemu_harness import Checks, boot_with_inputs, clean, efi_status, test_arguments  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "texts"))
from expected_texts import printed, raw  # noqa: E402

EFI_ABORTED = 0x8000000000000015


def shown(key, *args):
    """KEY's line as the console shows it, without the line ends around it."""
    return clean(printed(key, *args)).strip("\n")


DECODE = shown("qvx.command_line.ports_not_decoded", 0x66, 0x62)
WRONG_PARAMETER = shown("qvx.command_line.wrong_parameter")
BANNER = shown("qvx.banner.title", raw("qvx.banner.version")) + clean(raw("qvx.banner.usage"))


def clean_protocol(output):
    """The simulator's summary shows no violation and flash mode left."""
    m = re.search(r"qvxsim: preset=\S+ violations=(\d+) flash_mode=(\d)", output)
    if not m:
        return False
    violations, flash_mode = (int(g) for g in m.groups())
    return violations == 0 and flash_mode == 0


def unterminated(result, index):
    """Output and status of a command whose last line has no line end (qvx's
    usage ends without one), so its end marker follows on the same line."""
    text = result.text
    begin = text.find(f"@@EC-BEGIN {index}\n")
    m = re.compile(rf"@@EC-END {index} (0x[0-9A-Fa-f]+)").search(text, max(begin, 0))
    if begin < 0 or m is None:
        return "", None
    return text[begin:m.start()], int(m.group(1), 16)


def main():
    args = test_arguments({"--efi": "dist/uefi/qvx.efi", "--sim-efi": "dist/test/qvx.efi"})
    for path in (args.efi, args.sim_efi):
        if not os.path.exists(path):
            print(f"missing {path}: run ./run build first")
            return 1

    # The simulated flash at start: every byte depends on its address.
    flash = bytes(((i * 13) ^ (i >> 8) ^ (i >> 16)) & 0xFF for i in range(0x20000))
    boot = boot_with_inputs(args.work, {"simflash.bin": flash, "abc.bin": b"abc"})
    boot.add_file(args.efi, "qvx.efi")
    boot.add_file(args.sim_efi, "qvxsim.efi")
    commands = [
        "qvx.efi",
        "qvx.efi /S 64",
        "qvx.efi /X",
        "qvxsim.efi /S 64 /j",
        "qvxsim.efi /VB 04B",
        "qvxsim.efi /VB 04A",
        "qvxsim.efi /c abc.bin",
    ]
    result = boot.run(commands, timeout=300)
    c = result.commands
    check = Checks()

    check.boot_ended(result)
    if len(c) == len(commands):
        usage, status = unterminated(result, 0)
        check(status == 0, "qvx without arguments: status is not EFI_SUCCESS")
        check(BANNER in usage, f"qvx without arguments: not the banner and usage {BANNER!r}")
        check(DECODE not in usage, "qvx without arguments touched the EC channel")
        for i in (1, 2):
            check(c[i].status == efi_status(EFI_ABORTED), f"{commands[i]}: status is not EFI_ABORTED")
            check(DECODE in c[i].output, f"{commands[i]}: no decode warning")
            check(WRONG_PARAMETER not in c[i].output, f"{commands[i]}: judged the arguments")

        check(c[3].status == 0, "save on the simulator: status is not EFI_SUCCESS")
        check(shown("qvx.save.ok") in c[3].output, "save on the simulator: no success line")
        for i in range(3, len(commands)):
            check(clean_protocol(c[i].output), f"{commands[i]}: protocol violations or flash mode left on")
        saved = boot.result_bytes("QVEFW.bin")
        check(saved == flash[:65536], f"QVEFW.bin: {len(saved)} bytes, not the first 64 KB of the flash")
        after = boot.result_bytes("simflash.out")
        check(after[:len(flash)] == flash, "the save changed the simulated flash")

        check(c[4].status == 0 and shown("qvx.version.newer") in c[4].output,
              "/VB 04B against 04A is not newer")
        check(c[5].status == efi_status(EFI_ABORTED)
              and shown("qvx.version.not_newer") in c[5].output,
              "/VB 04A against 04A is not 'NOT newer'")
        check(c[6].status == 0 and shown("qvx.version.checksum", "abc.bin", 0x0126) in c[6].output,
              "checksum of abc is not 0126")
    else:
        check.fail(f"only {len(c)} of {len(commands)} commands ran")

    return check.finish(result, "qvx front", len(commands))


if __name__ == "__main__":
    sys.exit(main())
