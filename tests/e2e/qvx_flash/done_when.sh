#!/usr/bin/env bash
# qvx's finish line: with EC_PORTS at `ecsim serve` (or, faster, the
# in-process sim:DIR backend), `qvx ec.bin 64` flashes a 64 KB image,
# returns 0, and the simulated flash equals the image; the machine is out of
# flash mode and the run left no protocol violation.
# Usage: done_when.sh ECSIM QVX PRESET serve|sim
set -euo pipefail
ECSIM="$1"
QVX="$2"
PRESET="$3"
BACKEND="${4:-serve}"
E2E_NAME=qvx-e2e
source "$(dirname "$0")/../lib.sh"

random_image ec.bin 65536 64
status=0
if [ "$BACKEND" = serve ]; then
  # Served, every status read is a socket round trip: an EC that takes and
  # offers each byte at once, and a slow modelled bus (50 us an access, so
  # that erases and programs finish within a few polls), keep them few (the
  # same bytes go out).
  "$ECSIM" new d --flash "$PRESET" --set ibf_reads=0 --set obf_reads=0 --set access_ns=50000 > /dev/null
  serve d x.sock
  EC_PORTS=unix:x.sock "$QVX" ec.bin 64 > qvx.out 2> qvx.err || status=$?
  served_end x.sock
else
  "$ECSIM" new d --flash "$PRESET" > /dev/null
  EC_PORTS=sim:d "$QVX" ec.bin 64 > qvx.out 2> qvx.err || status=$?
fi
[ "$status" -eq 0 ] || fail "qvx ec.bin 64 returned $status: $(tail -c 2000 qvx.out) $(cat qvx.err)"
VERIFY_OK="$(text qvx.flash.verify_ok)"
grep -qF -- "$VERIFY_OK" qvx.out || fail "no verify line: $(tail -c 2000 qvx.out)"
# No failure line: the start of each of qvx's "..._fail" lines.
python3 - qvx.out "$E2E_TEXTS" <<'PY' || fail "a failure line: $(tail -c 2000 qvx.out)"
import os, sys
sys.path.insert(0, os.path.dirname(sys.argv[2]))
from expected_texts import head, texts
out = open(sys.argv[1], encoding="utf-8").read()
heads = {k: head(k).strip("\r\n") for k in texts() if k.startswith("qvx.") and k.endswith("_fail")}
if not heads or not all(heads.values()):
    sys.exit(f"no failure lines to look for: {heads}")
shown = [k for k, h in heads.items() if h in out]
sys.exit(f"failure lines: {shown}" if shown else 0)
PY

cmp -n 65536 d/flash.bin ec.bin || fail "the simulated flash differs from the image"
"$ECSIM" show d > show.txt
grep -qx "violations=0" show.txt || fail "protocol violations: $(cat show.txt)"
grep -qx 'flash_mode=0' show.txt || fail "still in flash mode: $(cat show.txt)"
echo "qvx flashed 64 KB on $PRESET ($BACKEND)"
