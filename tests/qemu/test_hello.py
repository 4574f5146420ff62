#!/usr/bin/env python3
"""The UEFI toolchain and support layer in real firmware: one QEMU boot runs
the hello application several ways and checks output, status and files."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qemu_harness import Checks, boot_with_inputs, efi_status, test_arguments  # noqa: E402

EFI_INVALID_PARAMETER = 0x8000000000000002
EFI_NOT_FOUND = 0x800000000000000E
EFI_ABORTED = 0x8000000000000015


def main():
    args = test_arguments({"--efi": "hello.efi"})
    data = bytes((i * 7 + i // 256) & 0xFF for i in range(70000))  # crosses 64 KB
    note = b"a short note\n"
    stale = b"\xAA" * 100000  # must not survive a "w" open of the same name
    boot = boot_with_inputs(args.work, {"data.bin": data, "note.txt": note, "stale.bin": stale})
    boot.add_file(args.efi, "hello.efi")
    boot.set_boot_image(args.efi)
    commands = [
        'hello.efi one "two words"',
        "hello.efi status 8000000000000002",
        "hello.efi status 5",
        "hello.efi clock",
        "hello.efi copy data.bin copy.bin",
        "hello.efi copy note.txt stale.bin",
        "hello.efi copy missing.bin other.bin",
        "hello.efi type note.txt",
        "hello.efi narrow a b",
    ]
    result = boot.run(commands, timeout=240)
    c = result.commands
    check = Checks()

    check.boot_ended(result)
    check("hello: not started from the UEFI Shell" in result.preamble,
          "started by the firmware outside the shell, hello did not say so")
    check(c[0].status == 0, "plain run: status is not EFI_SUCCESS")
    for line in ("hello: argc=3", "hello: argv[1]=<one>", "hello: argv[2]=<two words>"):
        check(line in c[0].output, f"plain run: missing {line!r}")
    check(c[1].status == efi_status(EFI_INVALID_PARAMETER), "status 8000000000000002 not returned")
    check(c[2].status == 5, "warning status 5 not returned")
    check(c[3].status == 0 and "plausible" in c[3].output, "clock: Stall and TSC disagree")
    check(c[4].status == 0 and "copy size=70000 read=70000 written=70000" in c[4].output,
          "copy of 70000 bytes did not report full counts")
    check(boot.result_bytes("copy.bin") == data,
          "copy.bin on the FAT directory differs from data.bin")
    check(c[5].status == 0, "copy over an existing larger file failed")
    stale_now = boot.result_bytes("stale.bin")
    check(stale_now == note, f"a 'wb+' open kept old bytes: {len(stale_now)} bytes, not {len(note)}")
    check(c[6].status == efi_status(EFI_NOT_FOUND) and "cannot open missing.bin" in c[6].output,
          "a missing file was not reported")
    check(c[7].status == 0 and "type size=13 eof=1 text=<a short note" in c[7].output,
          "type did not read the note back")
    check(c[8].status == efi_status(EFI_ABORTED), "main's 1 did not become EFI_ABORTED")
    for line in ("narrow argc=4", "narrow argv[2]=<a>", "narrow argv[3]=<b>", "narrow argv[argc]=null"):
        check(line in c[8].output, f"narrow main: missing {line!r}")

    return check.finish(result, "hello", len(commands))


if __name__ == "__main__":
    sys.exit(main())
