#!/usr/bin/env bash
# The host TrellicToolUefi's other ends, on the in-process simulator
# (EC_PORTS=sim:DIR): exit code = low byte of the EFI status, the message,
# and what the simulated notebook looks like afterwards.
# Usage: cases.sh ECSIM TRELLICTOOLUEFI
set -euo pipefail
ECSIM="$1"
TOOL="$2"
E2E_NAME=trellictool-uefi-cases
source "$(dirname "$0")/../lib.sh"

random_image image.bin 98304 9
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 16)' > short.bin
filled old.bin 131072 0x5A

# run NAME EXPECTED_EXIT [env...] -- args: runs the tool, checks the exit code.
run() {
  local name="$1" expected="$2"
  shift 2
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  local status=0
  env "${envs[@]}" timeout 120 "$TOOL" "$@" > "$name.out" 2> "$name.err" || status=$?
  [ "$status" -eq "$expected" ] ||
    fail "$name: exit code $status, expected $expected: $(cat "$name.out" "$name.err")"
}
expect_out() { grep -qF -- "$2" "$1.out" || fail "$1: output lacks '$2': $(cat "$1.out")"; }
show() { "$ECSIM" show "$1" | grep -x "$2" >/dev/null || fail "$1: expected $2: $("$ECSIM" show "$1")"; }
# A machine with old firmware in its flash; its flash as created is kept.
new_machine() {
  "$ECSIM" new "$1" --image old.bin >/dev/null
  cp "$1/flash.bin" "$1.before"
}
unchanged() { cmp -s "$1/flash.bin" "$1.before" || fail "$1: the flash changed"; }
untouched() {
  unchanged "$1"
  show "$1" accesses=0
}

# Starts that end before the run touch nothing, and need no EC_PORTS at all.
new_machine m
run usage 2 EC_PORTS=sim:m --
expect_out usage "$(text trellictool_uefi.lines.usage "$TOOL")"
run usage-no-ports 2 -u EC_PORTS --
run missing 14 EC_PORTS=sim:m -- nothere.bin
expect_out missing "$(text trellictool_uefi.lines.no_file nothere.bin)"
run missing-first 14 EC_PORTS=sim:m -- nothere.bin image.bin
# A directory opens as in the shell, and is then refused as no file.
mkdir a-directory
run directory 15 EC_PORTS=sim:m -- a-directory
expect_out directory "$(text trellictool_uefi.lines.read_failed "Access Denied")"
run size 7 EC_PORTS=sim:m TRELLICTOOLUEFI_FAIL=size -- image.bin
expect_out size "$(text trellictool_uefi.lines.read_failed "Device Error")"
run allocate 9 EC_PORTS=sim:m TRELLICTOOLUEFI_FAIL=allocate -- image.bin
expect_out allocate "$(text trellictool_uefi.lines.read_failed "Out of Resources")"
run read 7 EC_PORTS=sim:m TRELLICTOOLUEFI_FAIL=read -- image.bin
expect_out read "$(text trellictool_uefi.lines.read_failed "Device Error")"
run bad-hook 64 EC_PORTS=sim:m TRELLICTOOLUEFI_FAIL=sometimes -- image.bin
untouched m

# The run needs a machine: without EC_PORTS it says so and fails.
run no-ports 74 -u EC_PORTS -- image.bin
grep -q EC_PORTS no-ports.err || fail "no-ports: the error does not name EC_PORTS"

# A short image: flashed with 0xFF beyond its end, then the power-off.
new_machine s
run short 0 EC_PORTS=sim:s -- short.bin extra-argument
show s powered_off=1
show s violations=0
python3 - <<'PY' || fail "short: flash is not the image padded with 0xFF"
data = open("s/flash.bin", "rb").read()
image = open("short.bin", "rb").read()
assert data[:98304] == image + b"\xff" * (98304 - len(image))
PY

# A bit that will not program: the verify fails, status EFI_CRC_ERROR (27), no power-off.
new_machine v
bit_addr=$(python3 -c 'd = open("image.bin","rb").read(); print(next(hex(i) for i in range(0x4000, len(d)) if d[i] != 0xff))')
mask=$(python3 -c "d = open('image.bin','rb').read(); print('%02x' % (~d[$bit_addr] & 0xff))")
"$ECSIM" set v "fault.stuck_program=${bit_addr#0x}:$mask" >/dev/null
run verify 27 EC_PORTS=sim:v -- image.bin
expect_out verify "$(text trellictool_uefi.run.verify_failed)"
VERIFY_DONE="$(text trellictool_uefi.run.verify_done)"
grep -qF -- "$VERIFY_DONE" verify.out && fail "verify: a 100% line after a failure"
show v powered_off=0
show v flash_mode=0
show v ec_channel=0x62/0x66
show v violations=0

# A silent EC: EFI_TIMEOUT (18), flash untouched, no power-off.
new_machine q
"$ECSIM" set q fault.ec_silent=1 >/dev/null
run silent 18 EC_PORTS=sim:q -- image.bin
unchanged q
show q powered_off=0

# No acknowledgement: EFI_TIMEOUT (18) before the erase, no power-off.
new_machine a
"$ECSIM" set a fault.ack=missing >/dev/null
run no-ack 18 EC_PORTS=sim:a -- image.bin
ERASE="$(text --head trellictool_uefi.run.erase_progress)"
grep -qF -- "$ERASE" no-ack.out && fail "no-ack: the erase started"
unchanged a
show a powered_off=0
show a flash_mode=0
echo "PASS"
