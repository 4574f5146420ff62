#!/usr/bin/env bash
# A lost terminal or a closed pipe never ends a flash unsaved: SIGHUP during
# a qvx run on sim: saves the machine as it stands (exit 129, its line, the
# run's record and the session's, no lock left behind); a program whose
# output goes to `| head -1` runs to its end; `ecsim serve` on SIGHUP saves
# the open session and removes its socket.
# Usage: signals.sh ECSIM QVX TRELLICTOOLUEFI
set -euo pipefail
ECSIM="$(realpath "$1")"
QVX="$(realpath "$2")"
UEFITOOL="$(realpath "$3")"
E2E_NAME=ports-signals
source "$(dirname "$0")/../lib.sh"

# seen OUT PID TEXT: waits until the run writing OUT has printed TEXT.
seen() {
  for _ in $(seq 1 1200); do
    grep -qF -- "$3" "$1" 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || fail "the run ended before \"$3\": $(tail -c 1000 "$1")"
    sleep 0.05
  done
  fail "no \"$3\" in $1: $(tail -c 1000 "$1")"
}
# The first erase has been done (a progress mark after the erase's head).
ERASING="$(text qvx.flash.erase)█"

random_image old.bin 1048576 1
random_image big.bin 1048576 2

# SIGHUP mid-run on sim: (a 1 MB flash takes seconds: the signal lands in it).
"$ECSIM" new m --image old.bin > /dev/null
EC_RESULT=$PWD/hup.jsonl EC_PORTS=sim:m "$QVX" big.bin 1024 > hup.out 2> hup.err &
RUN=$!
seen hup.out $RUN "$ERASING"
kill -HUP $RUN
status=0
wait $RUN || status=$?
[ "$status" -eq 129 ] || fail "qvx after SIGHUP: exit status $status: $(cat hup.err)"
LINE="$(text host.signal.saved sim:m SIGHUP)"
[ "$(tail -1 hup.err)" = "$LINE" ] || fail "qvx after SIGHUP: $(cat hup.err)"
[ ! -e m/machine.lock ] || fail "SIGHUP left m/machine.lock behind"
expect_show m flash_mode=1
cmp -s m/flash.bin old.bin && fail "SIGHUP: the machine was not saved as the run left it"
python3 - hup.jsonl "$LINE" <<'PY' || fail "record after SIGHUP: $(cat hup.jsonl)"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 1, lines
r = json.loads(lines[0])
assert r["exit_status"] == 129, r
assert r["outcome"] == "stopped" and r["reason"] == sys.argv[2], r
assert r["phase"] is not None and r["state"]["flash_mode"] == "maybe_entered", r
assert r["state"]["erased"] is not None and not r["state"]["verified"], r
PY
"$ECSIM" report m --json > hup.report.json
python3 -c 'import json, sys; s = json.load(open(sys.argv[1]))["sessions"]; assert [x["exit_status"] for x in s] == [129], s' \
  hup.report.json || fail "the session was not recorded as 129"

# Output to a pipe that closes after one line: the run goes on to its end,
# with its own status, and the flash holds the image.
random_image ec.bin 98304 3
#   machine  status  program and arguments
PIPED=(
  "u        0       $UEFITOOL ec.bin"
  "q        0       $QVX ec.bin 96"
)
for row in "${PIPED[@]}"; do
  read -r dir expected program args <<< "$row"
  "$ECSIM" new "$dir" --image old.bin > /dev/null
  # shellcheck disable=SC2086
  EC_PORTS="sim:$dir" timeout 120 "$program" $args < /dev/null 2> "$dir.err" | head -1 > "$dir.first"
  status=${PIPESTATUS[0]}
  [ "$status" -eq "$expected" ] || fail "$program | head -1: exit status $status: $(cat "$dir.err")"
  [ -s "$dir.first" ] || fail "$program | head -1: no first line"
  "$ECSIM" diff "$dir" ec.bin > /dev/null || fail "$program | head -1: the flash does not hold the image"
done

# ecsim serve on SIGHUP mid-session: the client is told, the machine saved
# as the session left it, the socket removed.
"$ECSIM" new s --image old.bin > /dev/null
start_server srv s --listen unix:s.sock
head -c 65536 big.bin > s64.bin
EC_PORTS=unix:s.sock timeout 120 "$QVX" s64.bin 64 > client.out 2> client.err &
CLIENT=$!
seen client.out $CLIENT "$(text qvx.entry.ack_ok)"
kill -HUP "$SERVER"
served_end srv "after SIGHUP"
status=0
wait $CLIENT || status=$?
[ "$status" -eq 74 ] || fail "served qvx after the server's SIGHUP: exit status $status"
grep -q 'stopped: the port server is shutting down' client.err || fail "client: $(cat client.err)"
[ ! -e s.sock ] || fail "SIGHUP left the socket s.sock behind"
[ ! -e s/machine.lock ] || fail "SIGHUP left s/machine.lock behind"
expect_show s flash_mode=1
"$ECSIM" report s --json > s.report.json
python3 -c 'import json, sys; s = json.load(open(sys.argv[1]))["sessions"]; assert len(s) == 1 and s[0]["accesses"] > 0, s' \
  s.report.json || fail "the served session was not saved: $(head -c 600 s.report.json)"
echo "PASS"
