#!/usr/bin/env bash
# qvx on a part that fills the whole 24-bit address space (16 MB): a 16 MB
# image in 256 blocks (the last block number 255), the flash equal to it,
# no violation, out of flash mode; the report's map one square per 64 KB.
# Then a 64 KB block at the top (/O FF0000) lands at 0xFF0000, and one
# 4 KB further (/O FF1000) is refused before anything is erased.
# The 16 MB run uses FAST_ECSIM and FAST_QVX (the published, optimised
# programs: a sanitized run would take minutes); the report and the runs
# at the top, this tree's ECSIM and QVX.
# Usage: large_image.sh FAST_ECSIM FAST_QVX ECSIM QVX
set -euo pipefail
FAST_ECSIM="$1"
FAST_QVX="$2"
ECSIM="$3"
QVX="$4"
E2E_NAME=qvx-large
source "$(dirname "$0")/../lib.sh"

SIZE=$((16 * 1024 * 1024))
python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(16).randbytes(int(sys.argv[1])))' \
  "$SIZE" > big.bin
"$FAST_ECSIM" new d --flash ef-16m --image big.bin > /dev/null 2> new.err ||
  fail "ecsim new refused a 16 MB image: $(cat new.err)"
# Start from a blank chip: the run must write all of it.
"$FAST_ECSIM" new d --flash ef-16m --force > /dev/null
status=0
EC_PORTS=sim:d "$FAST_QVX" big.bin 16384 > qvx.out 2> qvx.err || status=$?
[ "$status" -eq 0 ] || fail "qvx big.bin 16384 returned $status: $(tail -c 2000 qvx.out) $(cat qvx.err)"
BLOCK_LAST="$(text qvx.flash.block_number 255)"
grep -qF -- "$BLOCK_LAST" qvx.out || fail "no block 255: $(tail -c 2000 qvx.out)"
cmp d/flash.bin big.bin || fail "the simulated flash differs from the 16 MB image"
"$ECSIM" show d > show.txt
grep -qx "violations=0" show.txt || fail "protocol violations: $(cat show.txt)"
grep -qx 'flash_mode=0' show.txt || fail "still in flash mode: $(cat show.txt)"

"$ECSIM" report d -o report.html --image big.bin > /dev/null
squares=$(grep -o 'class="s st-' report.html | wc -l)
# The flash map (256 blocks), the session's own (256), the legend's.
[ "$squares" -lt 600 ] || fail "the report's maps have $squares squares, not one per 64 KB"
grep -qF 'title="0xff0000 to 0xffffff: 16 erased and programmed, 16 read back"' report.html ||
  fail "the report's map has no square for the top 64 KB block"

python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(64).randbytes(65536))' > top.bin
EC_PORTS=sim:d "$QVX" top.bin 64 /O FF0000 > top.out 2>&1 || fail "qvx top.bin 64 /O FF0000: $(tail -c 2000 top.out)"
"$ECSIM" diff d top.bin --at 0xFF0000 > diff.txt || fail "top.bin is not at 0xFF0000: $(cat diff.txt)"
cmp -n $((SIZE - 65536)) d/flash.bin big.bin || fail "/O FF0000 changed the flash below 0xFF0000"
cp d/flash.bin before.bin
status=0
EC_PORTS=sim:d "$QVX" top.bin 64 /O FF1000 > past.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "qvx top.bin 64 /O FF1000 returned $status"
PAST_CHIP="$(text qvx.plan.past_chip)"
grep -qF -- "$(printf '%s' "$PAST_CHIP" | tr -d '\r\n')" past.out || fail "no refusal: $(cat past.out)"
cmp d/flash.bin before.bin || fail "the refused run changed the flash"
echo "qvx flashed 16 MB on ef-16m, and 64 KB at its top"
