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
WORK="$(mktemp -d "${TMPDIR:-/tmp}/qvx-e2e.XXXXXX")"
SERVER=""
cleanup() {
  if [ -n "$SERVER" ]; then kill "$SERVER" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$WORK"

python3 -c 'import random, sys; r = random.Random(64); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(65536)))' > ec.bin
"$ECSIM" new d --flash "$PRESET" > /dev/null

status=0
if [ "$BACKEND" = serve ]; then
  "$ECSIM" serve d --listen unix:x.sock --once > serve.out 2> serve.err &
  SERVER=$!
  for _ in $(seq 1 200); do
    grep -q '^listening on ' serve.out 2>/dev/null && break
    kill -0 "$SERVER" 2>/dev/null || fail "server ended early: $(cat serve.err)"
    sleep 0.05
  done
  grep -q '^listening on unix:x.sock$' serve.out || fail "server not listening: $(cat serve.out serve.err)"
  EC_PORTS=unix:x.sock "$QVX" ec.bin 64 > qvx.out 2> qvx.err || status=$?
  for _ in $(seq 1 200); do kill -0 "$SERVER" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$SERVER" 2>/dev/null && fail "server still running after its one client"
  wait "$SERVER" || fail "server exit status $?: $(cat serve.err)"
  SERVER=""
else
  EC_PORTS=sim:d "$QVX" ec.bin 64 > qvx.out 2> qvx.err || status=$?
fi
[ "$status" -eq 0 ] || fail "qvx ec.bin 64 returned $status: $(tail -c 2000 qvx.out) $(cat qvx.err)"
grep -q -- ' -- Verify OK. ' qvx.out || fail "no verify line: $(tail -c 2000 qvx.out)"
if grep -q -- 'Fail' qvx.out; then fail "a failure line: $(tail -c 2000 qvx.out)"; fi

cmp -n 65536 d/flash.bin ec.bin || fail "the simulated flash differs from the image"
"$ECSIM" show d > show.txt
grep -qx "violations=0" show.txt || fail "protocol violations: $(cat show.txt)"
grep -qx 'flash_mode=0' show.txt || fail "still in flash mode: $(cat show.txt)"
echo "qvx flashed 64 KB on $PRESET ($BACKEND)"
