#!/usr/bin/env bash
# What ecsim serve shows of its sessions. Piped: one line per session at its
# end, naming the client (program and pid), its accesses and the modelled
# time. On a terminal: a live line with the same, redrawn in place while the
# client runs, and the same end line left standing.
# Usage: serve_status.sh ECSIM ECPORTS
set -euo pipefail
ECSIM="$(realpath "$1")"
ECPORTS="$(realpath "$2")"
E2E_NAME=ecsim-serve-status
source "$(dirname "$0")/../lib.sh"
command -v script > /dev/null || fail "no script (package bsdutils) for the pseudo-terminal"

"$ECSIM" new m > /dev/null
# Piped: two sessions, two lines; a pause of 1.5 s shows as modelled time
# (each access costs 1 us more).
start_server piped m --listen unix:p.sock
EC_PORTS=unix:p.sock "$ECPORTS" R 66 R 62 > /dev/null
EC_PORTS=unix:p.sock "$ECPORTS" W 80 01 S 1500000 R 66 > /dev/null
for _ in $(seq 1 100); do [ "$(wc -l < piped.err)" -ge 2 ] && break; sleep 0.05; done
kill "$SERVER"
wait "$SERVER" || true
grep -v '^ecsim: received' piped.err > sessions.txt || true
[ "$(wc -l < sessions.txt)" -eq 2 ] || fail "not one line per session: $(cat piped.err)"
grep -qxE 'ecsim: session 1: ecports \(pid [0-9]+\): 2 accesses, 0\.000 s modelled; client disconnected; machine saved' \
  sessions.txt || fail "session 1: $(cat sessions.txt)"
grep -qxE 'ecsim: session 2: ecports \(pid [0-9]+\): 2 accesses, 1\.500 s modelled; client disconnected; machine saved' \
  sessions.txt || fail "session 2: $(cat sessions.txt)"
if grep -q $'[\r\x1b]' piped.err; then fail "terminal controls in piped output: $(cat -A piped.err)"; fi

# On a terminal: the live line (carriage return, erase to the end of the
# row, the line) while a client runs, then its end line on a row of its own.
script -qfec "'$ECSIM' serve m --listen unix:t.sock --once" /dev/null > tty.txt 2>&1 < /dev/null &
TTY=$!
for _ in $(seq 1 200); do grep -q 'listening on ' tty.txt 2>/dev/null && break; sleep 0.05; done
grep -q 'listening on ' tty.txt || fail "the server on a terminal did not start: $(cat tty.txt)"
EC_PORTS=unix:t.sock "$ECPORTS" R 66 S 2000 R 62 R 62 > /dev/null
for _ in $(seq 1 200); do kill -0 "$TTY" 2>/dev/null || break; sleep 0.05; done
kill -0 "$TTY" 2>/dev/null && fail "the server on a terminal did not end after its client"
grep -qE $'\r\x1b\\[Ksession 1: ecports \\(pid [0-9]+\\): [0-9,]+ accesses, 0\\.00[0-9] s modelled' tty.txt ||
  fail "no live line: $(cat -A tty.txt)"
tr '\r' '\n' < tty.txt | sed 's/\x1b\[K//g' > rows.txt
grep -qxE 'ecsim: session 1: ecports \(pid [0-9]+\): 3 accesses, 0\.002 s modelled; client disconnected; machine saved' \
  rows.txt || fail "no end line on a terminal: $(cat -A tty.txt)"
echo ok
