#!/usr/bin/env bash
# One user of a machine directory at a time, end to end: while `ecsim serve`
# holds a machine, every other user that would change it (a second server,
# a program on sim:DIR, ecsim set, reset, power-cycle, new --force) is
# refused at once with one line naming the server, and the machine is left
# as it was; the readers (show, diff, violations) see it as last saved. Once
# the server has ended the machine is free again. And a served run whose
# machine the server could not save ends with the backend failure status.
# Usage: held.sh ECSIM ECPORTS QVX
set -euo pipefail
ECSIM="$(realpath "$1")"
ECPORTS="$(realpath "$2")"
QVX="$(realpath "$3")"
E2E_NAME=ecsim-held
source "$(dirname "$0")/../lib.sh"

"$ECSIM" new m > /dev/null
cp -r m before
start_server server m --listen unix:m.sock
holder="in use by ecsim serve (pid $SERVER)"

# what | expected status | command
while IFS='|' read -r what expected command; do
  trim what expected command
  [ -n "$what" ] || continue
  status=0
  # shellcheck disable=SC2086
  EC_PORTS=sim:m timeout 20 $command < /dev/null > out.txt 2> err.txt || status=$?
  [ "$status" -eq "$expected" ] || fail "$what: exit $status, not $expected: $(cat out.txt err.txt)"
  [ "$(wc -l < err.txt)" -eq 1 ] && grep -qF "$holder" err.txt ||
    fail "$what: not one line naming the holder: $(cat err.txt)"
  cmp -s m/flash.bin before/flash.bin && cmp -s m/machine.json before/machine.json ||
    fail "$what: the held machine changed"
done <<TABLE
a second server     | 2  | $ECSIM serve m --listen unix:second.sock
a program on sim:m  | 74 | $QVX /S 32
ports on sim:m      | 74 | $ECPORTS W 62 01
ecsim set           | 2  | $ECSIM set m fault.stale_byte=0x5a
ecsim reset         | 2  | $ECSIM reset m
ecsim power-cycle   | 2  | $ECSIM power-cycle m
ecsim new --force   | 2  | $ECSIM new m --force --ssid 1234
TABLE
[ ! -e QVEFW.bin ] || fail "qvx saved a flash it was refused"

# Readers: the machine as last saved.
"$ECSIM" show m | grep -qx 'faults=none' || fail "show while held"
"$ECSIM" violations m > /dev/null || fail "violations while held"

# The server's client changes the machine; then the server ends and lets go.
EC_PORTS=unix:m.sock timeout 30 "$ECPORTS" W 21 12 > /dev/null || fail "served client: exit $?"
kill -TERM "$SERVER"
wait "$SERVER" || fail "server exit status $?: $(cat server.err)"
SERVER=""
[ ! -e m/machine.lock ] || fail "the server's lock file is left"
expect_show m pic_mask=0x12
"$ECSIM" set m fault.stale_byte=0x5a || fail "set after the server ended"
expect_show m pic_mask=0x12 faults=stale_byte=0x5a

# A server that cannot save (a file-size limit stands in for a full disk):
# its client is told and fails, the server ends with 2, the machine is kept.
cp -r m kept
( ulimit -f 64; exec "$ECSIM" serve m --listen unix:full.sock --once > full.out 2> full.err ) &
SERVER=$!
for _ in $(seq 1 200); do grep -q '^listening on ' full.out 2>/dev/null && break; sleep 0.05; done
status=0
EC_PORTS=unix:full.sock timeout 30 "$ECPORTS" W 21 34 > client.out 2> client.err || status=$?
[ "$status" -eq 74 ] || fail "client of a server that could not save: exit $status"
grep -qx "unix:full.sock: the port server ended the session: unsaved: the machine could not be saved" \
  client.err || fail "client's line: $(cat client.err)"
status=0
wait "$SERVER" || status=$?
SERVER=""
[ "$status" -eq 2 ] || fail "server that could not save: exit $status: $(cat full.err)"
grep -q 'could not be saved' full.err || fail "server's line: $(cat full.err)"
cmp -s m/flash.bin kept/flash.bin && cmp -s m/machine.json kept/machine.json ||
  fail "the failed save changed the machine"
echo "ok"
