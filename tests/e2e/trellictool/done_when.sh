#!/usr/bin/env bash
# TrellicTool's finish line: with EC_PORTS at `ecsim serve`, the host build run
# in a directory holding TrellicConfig.ini and an image flashes the simulated
# notebook, prints the identification, settings, progress and success lines,
# leaves the channel at 0x62/0x66 and, with ShutDown=1, powers it off; with
# ShutDown=0 it waits at the pause prompt instead.
# Usage: done_when.sh ECSIM TRELLICTOOL
set -euo pipefail
ECSIM="$1"
TOOL="$2"
E2E_NAME=trellictool-e2e
source "$(dirname "$0")/../lib.sh"

random_image ec.bin 98304 96
printf '# bench notebook\nFILE = ec.bin\nSSID = 0x5A17\nShutDown = 1\n' > TrellicConfig.ini
# An EC that takes each byte at once keeps the socket round trips few; a
# slow modelled bus (50 us an access) lets the flash finish its erases and
# programs within a few polls, since the tool bounds them in real time.
"$ECSIM" new d --ssid 5a17 --set ibf_reads=0 --set obf_reads=0 --set access_ns=50000 > /dev/null
serve d x.sock
status=0
EC_PORTS=unix:x.sock "$TOOL" ignored arguments < /dev/null > tool.out 2> tool.err || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat tool.out tool.err)"
served_end x.sock

python3 - tool.out "$E2E_TEXTS" <<'PY' || fail "output: $(cat -A tool.out | head -c 3000)"
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from expected_texts import head, printed
out = open(sys.argv[1], "rb").read().decode()
expected = [
    printed("trellictool.lines.driver_ready"),
    printed("run.spi_id", 0xef, 0x40, 0x14),
    printed("trellictool.lines.image_file", "ec.bin"),
    printed("trellictool.lines.image_size", 96),
    printed("trellictool.run.erase_progress", 0),
    printed("trellictool.run.erase_progress", 95),
    printed("trellictool.run.erase_done"),
    printed("trellictool.run.program_progress", 0),
    printed("trellictool.run.program_done"),
    printed("trellictool.run.verify_progress", 95),
    printed("trellictool.run.verify_done"),
    printed("trellictool.run.success"),
]
# Piped output is plain: every progress line is a line ("\r" ends it,
# "\r\n" and "\n\r" are one line end).
expected = [p.replace("\n\r", "\n").replace("\r\n", "\n").replace("\r", "\n") for p in expected]
if "\r" in out or "\x1b" in out:
    sys.exit("piped output holds a carriage return or an escape sequence")
at = 0
for piece in expected:
    found = out.find(piece, at)
    if found < 0:
        sys.exit(f"missing after offset {at}: {piece!r}")
    at = found + len(piece)
if out[at:] != "":
    sys.exit(f"unexpected tail {out[at:]!r}")
for phase, name in ((head("trellictool.run.erase_progress"), "erase"),
                    (head("trellictool.run.program_progress"), "program"),
                    (head("trellictool.run.verify_progress"), "verify")):
    if out.count(phase) != 25:
        sys.exit(f"{name}: {out.count(phase)} progress lines, expected 24 + 100%")
PY
[ ! -s tool.err ] || fail "stderr: $(cat tool.err)"
cmp -n 98304 d/flash.bin ec.bin || fail "the simulated flash differs from the image"
expect_show d ec_channel=0x62/0x66 flash_mode=0 powered_off=1 violations=0 ec_outcome=done

# ShutDown=0, on the in-process backend: the pause prompt after the success
# line, the machine stays on; a 4 KB image leaves the rest of the range 0xFF.
random_image ec2.bin 4096 2
printf 'FILE=ec2.bin\nSSID=5a17\nShutDown=0\n' > TrellicConfig.ini
"$ECSIM" new d2 --ssid 5a17 > /dev/null
status=0
printf 'k' | EC_PORTS=sim:d2 "$TOOL" > tool2.out 2> tool2.err || status=$?
[ "$status" -eq 0 ] || fail "ShutDown=0: exit status $status: $(cat tool2.out tool2.err)"
SUCCESS="$(text trellictool.run.success)"
PROMPT="$(text trellictool.lines.pause_prompt)"
tail -c 60 tool2.out | grep -qF -- "$SUCCESS$PROMPT" ||
  fail "ShutDown=0: no success line and prompt at the end: $(tail -c 300 tool2.out | cat -A)"
cmp -n 4096 d2/flash.bin ec2.bin || fail "ShutDown=0: flash differs from the image"
python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[4096:98304]; sys.exit(0 if d == b"\xff" * len(d) else 1)' d2/flash.bin ||
  fail "ShutDown=0: the range beyond a 4 KB image is not 0xFF"
expect_show d2 ec_channel=0x62/0x66 flash_mode=0 powered_off=0 violations=0 ec_outcome=done
echo "TrellicTool flashed the simulated notebook through ecsim serve"
