#!/usr/bin/env bash
# The UEFI tool's finish line on the host: with EC_PORTS pointing at
# `ecsim serve`, `TrellicToolUefi image.bin` flashes the simulated notebook
# and powers it off (exit 0); the saved machine holds the image, is powered
# off, back at 0x62/0x66, out of flash mode, with no protocol violation.
# Usage: done_when.sh ECSIM TRELLICTOOLUEFI (the release programs of dist/host)
set -euo pipefail
ECSIM="$1"
TOOL="$2"
E2E_NAME=trellictool-uefi-e2e
source "$(dirname "$0")/../lib.sh"

random_image image.bin 98304 7
# Old firmware in the flash, so that an erase or a page that never happened
# shows. Every read is a round trip to the server: the EC takes each byte
# and offers each answer at the first status read, and a slow modelled bus
# (50 us an access) lets the flash finish its erases and programs within a
# few polls, since the tool bounds them in real time. The same bytes go
# out; a 96 KB run still needs over a million round trips.
filled old.bin 131072 0x5A
"$ECSIM" new d --image old.bin --set ibf_reads=0 --set obf_reads=0 --set access_ns=50000 >/dev/null

serve d ec.sock

status=0
EC_PORTS=unix:ec.sock timeout 1000 "$TOOL" image.bin > tool.out 2> tool.err || status=$?
[ "$status" -eq 0 ] || fail "exit code $status: $(cat tool.out tool.err)"
VERIFY_DONE="$(text trellictool_uefi.run.verify_done)"
grep -qF -- "$VERIFY_DONE" tool.out || fail "no 100% verify line: $(cat tool.out)"

served_end ec.sock

"$ECSIM" show d > after.txt
for line in powered_off=1 violations=0 flash_mode=0 ec_channel=0x62/0x66; do
  grep -qx "$line" after.txt || fail "saved machine: expected $line: $(cat after.txt)"
done
cmp -n 98304 d/flash.bin image.bin || fail "the flash does not hold the image"
# Beyond the 96 KB region the old contents stay.
cmp -s -n 32768 <(tail -c +98305 d/flash.bin) <(tail -c +98305 old.bin) ||
  fail "the flash changed beyond 96 KB"
echo "PASS"
