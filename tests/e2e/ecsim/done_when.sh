#!/usr/bin/env bash
# The foundation's finish line, end to end through the real programs:
# ecsim new d; ecsim show d reports the channel at 0x62/0x66; ecsim serve d
# on a unix socket; the 17 register writes of the channel relocation through
# the remote client; port 0x206 answers, port 0x66 reads 0xFF; the session's
# end saved the machine.
# Usage: done_when.sh ECSIM ECPORTS
set -euo pipefail
ECSIM="$(realpath "$1")"
ECPORTS="$(realpath "$2")"
E2E_NAME=ecsim-e2e
source "$(dirname "$0")/../lib.sh"

"$ECSIM" new d
"$ECSIM" show d > show.txt
grep -qx 'ec_data_port=0x62' show.txt || fail "new machine: data port not 0x62: $(cat show.txt)"
grep -qx 'ec_command_port=0x66' show.txt || fail "new machine: command port not 0x66"
[ -f d/flash.bin ] || fail "no d/flash.bin"

serve d x.sock

# sio_write(register, value) = W 2e register, W 2f value; the 17 writes of
# the relocation, then a status read at each position.
SEQ=""
for rv in 07:0f 60:00 61:00 30:01 23:01 07:11 30:00 60:02 61:02 62:02 63:06 30:01 \
          07:0f 60:00 61:00 30:01 23:01; do
  SEQ="$SEQ W 2e ${rv%:*} W 2f ${rv#*:}"
done
# shellcheck disable=SC2086
EC_PORTS=unix:x.sock timeout 30 "$ECPORTS" $SEQ R 206 R 66 > reads.txt
mapfile -t READS < reads.txt
[ "${#READS[@]}" -eq 2 ] || fail "expected two reads, got: ${READS[*]}"
[ "${READS[0]}" != "ff" ] || fail "port 0x206 does not answer after the relocation"
[ "${READS[1]}" = "ff" ] || fail "port 0x66 still answers (${READS[1]}) after the relocation"

served_end x.sock
[ ! -e x.sock ] || fail "socket file left behind"

"$ECSIM" show d > after.txt
grep -qx 'ec_data_port=0x202' after.txt || fail "saved machine: data port not 0x202: $(cat after.txt)"
grep -qx 'ec_command_port=0x206' after.txt || fail "saved machine: command port not 0x206"
grep -qx 'violations=0' after.txt || fail "protocol violations: $(cat after.txt)"

# The same machine over tcp on loopback (port chosen by the server), then
# SIGTERM ends the server cleanly; and in-process through EC_PORTS=sim:.
start_server tcp d --listen tcp:127.0.0.1:0 --log session.log
ADDR="$(sed -n 's/^listening on //p' tcp.out)"
case "$ADDR" in tcp:127.0.0.1:[1-9]*) ;; *) fail "tcp server bound '$ADDR'" ;; esac
OUT="$(EC_PORTS="$ADDR" timeout 30 "$ECPORTS" R 206 W 206 dc R 202)"
[ "$(echo "$OUT" | wc -l)" -eq 2 ] || fail "tcp reads: $OUT"
kill -TERM "$SERVER"
served_end tcp "after SIGTERM"
grep -q '# session 1' session.log || fail "no session log"

EC_PORTS="sim:$WORK/d" timeout 30 "$ECPORTS" R 206 > sim.txt || fail "sim: backend run failed"
[ "$(cat sim.txt)" != "ff" ] || fail "sim: backend: port 0x206 does not answer"
"$ECSIM" show d | grep -qx 'ec_data_port=0x202' || fail "sim: backend lost the relocation"

# A lost server ends a client with one line and status 74.
set +e
EC_PORTS="unix:$WORK/gone.sock" timeout 30 "$ECPORTS" R 66 > /dev/null 2> gone.err
STATUS=$?
set -e
[ "$STATUS" -eq 74 ] || fail "client without server: status $STATUS"
[ "$(wc -l < gone.err)" -eq 1 ] || fail "client without server: $(cat gone.err)"
echo "PASS"
