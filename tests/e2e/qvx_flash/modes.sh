#!/usr/bin/env bash
# The host qvx on in-process simulated notebooks (EC_PORTS=sim:DIR): a
# refused /Mn image, the test mode, the protect mode, a flash run whose
# verify fails and the three after a wrong answer to flash mode, each with
# its exit value and what it leaves in the flash.
# Usage: modes.sh ECSIM QVX
set -euo pipefail
ECSIM="$1"
QVX="$2"
E2E_NAME=qvx-modes
source "$(dirname "$0")/../lib.sh"

run() {  # run DIR ARGS... -> sets STATUS, output in out.txt
  STATUS=0
  EC_PORTS="sim:$1" "$QVX" "${@:2}" > out.txt 2> err.txt || STATUS=$?
}

python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 256)' > full64.bin

# /Mn with a whole number of 64 KB blocks: refused before flash mode.
"$ECSIM" new mn --flash ef-dual-status > /dev/null
cp mn/flash.bin mn-before.bin
run mn full64.bin 64 /Mn
[ "$STATUS" -eq 1 ] || fail "/Mn 64 KB: exit $STATUS"
grep -qF -- "$(text qvx.image.mn_boot_block)" out.txt || fail "/Mn 64 KB: no message: $(cat out.txt)"
cmp -s mn/flash.bin mn-before.bin || fail "/Mn 64 KB: flash changed"

# /T: 256 bytes of 0x88 at address 0, exit 0.
"$ECSIM" new t --flash c8-plain > /dev/null
run t /T
[ "$STATUS" -eq 0 ] || fail "/T: exit $STATUS: $(cat out.txt)"
grep -qF -- "$(text qvx.flash.test_ok)" out.txt || fail "/T: no Test OK line"
python3 - t/flash.bin <<'PY' || fail "/T: flash page is not 0x88"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if data[:256] == b"\x88" * 256 and data[256:4096] == b"\xff" * 3840 else 1)
PY

# /PB /j: protect, leave flash mode with 0xFC, exit 0.
"$ECSIM" new pb --flash ef-dual-status > /dev/null
run pb /PB /j
[ "$STATUS" -eq 0 ] || fail "/PB: exit $STATUS: $(cat out.txt)"
grep -qF -- "$(text qvx.flash.protect_done)" out.txt || fail "/PB: no Done line"

# A bit that will not program: the verify fails, exit 1, flash mode left.
"$ECSIM" new vf --flash ef-dual-status > /dev/null
"$ECSIM" set vf fault.stuck_program=0010:01 > /dev/null
run vf full64.bin 64 /j
[ "$STATUS" -eq 1 ] || fail "failed verify: exit $STATUS: $(tail -c 2000 out.txt)"
grep -qF -- "$(text qvx.flash.verify_fail)" out.txt || fail "failed verify: no Verify Fail line"

# The state line after it: erased and written, not verified, the first
# differing byte; with /j the EC was not restarted, so the advice is to run
# again at once.
VF_STATE="$(text qvx.state.check_line "$(text qvx.state.left)" \
  "$(text qvx.state.erased_written 0 0xFFFF 0 0xFFFF)" 0x10 "$(text qvx.state.run_again)" | tr -d '\r\n')"
[ "$(tr '\r' '\n' < out.txt | grep -v '^$' | tail -1)" = "$VF_STATE" ] ||
  fail "failed verify: no state line: $(tail -c 600 out.txt)"

# A stray byte before the acknowledgement: every later answer would be one
# byte late. Flash, /T and /PB stop before any write: the line naming the
# answer, the state line (an EC that does not answer 0x33 may be in flash
# mode from an earlier run), exit 1, the flash as it was.
STATE="$(text qvx.state.line "$(text qvx.state.earlier_mode)" "$(text qvx.state.earlier_flash)" \
  "$(text qvx.state.earlier_left)" | tr -d '\r\n')"
for args in "full64.bin 64" "/T" "/PB"; do
  untouched=nothing_erased
  [ "$args" = /PB ] && untouched=not_protected
  "$ECSIM" new ack --flash ef-dual-status --set fault.ack_noise=1 > /dev/null
  cp ack/flash.bin ack-before.bin
  # shellcheck disable=SC2086  # the arguments are split as typed
  run ack $args
  [ "$STATUS" -eq 1 ] || fail "qvx $args after a wrong answer: exit $STATUS: $(tail -c 2000 out.txt)"
  grep -qF -- "$(text qvx.entry.wrong_ack_fail 0xa5 0x33 "$(text qvx.entry.$untouched)")" out.txt ||
    fail "qvx $args after a wrong answer: no line for it: $(tail -c 2000 out.txt)"
  [ "$(tr '\r' '\n' < out.txt | grep -v '^$' | tail -1)" = "$STATE" ] ||
    fail "qvx $args after a wrong answer: no state line: $(tail -c 600 out.txt)"
  cmp -s ack/flash.bin ack-before.bin || fail "qvx $args after a wrong answer: the flash changed"
  expect_show ack flash_mode=0 violations=0 ec_resets=0 spi_status=0x00
  rm -rf ack
done

for dir in t pb vf; do
  "$ECSIM" show "$dir" > show.txt
  grep -qx "violations=0" show.txt || fail "$dir: protocol violations: $(cat show.txt)"
  grep -qx 'flash_mode=0' show.txt || fail "$dir: still in flash mode"
done
echo "qvx modes behave"
