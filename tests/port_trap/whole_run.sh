#!/usr/bin/env bash
# A whole run on the real-port backend, trapped: the same program, image
# and machine once with EC_PORTS=trace:...:sim: and once with EC_PORTS=io
# (or devport) under port_trap, which performs each in/out instruction (or
# /dev/port access) on a copy of the machine. Both must end alike: the same
# exit status and output, the same trace line for line (every access, value
# and pause), the same flash and the same `ecsim show`.
# Usage: whole_run.sh ECSIM PORT_TRAP PROGRAM qvx|trellictool io|devport
set -euo pipefail
ECSIM="$1"
TRAP="$2"
PROGRAM="$3"
KIND="$4"
BACKEND="$5"
E2E_NAME="io-trap-$KIND-$BACKEND"
source "$(dirname "$0")/../e2e/lib.sh"

# Every trapped access is a stop of the program (tens of microseconds): an
# EC that takes and offers each byte at once and a slow modelled bus (50 us
# an access, so that erases and programs finish within a few polls) keep
# them about a million. Both runs use the same machine.
fast=(--set ibf_reads=0 --set obf_reads=0 --set access_ns=50000)
if [ "$KIND" = qvx ]; then
  random_image ec.bin 65536 64
  "$ECSIM" new ref "${fast[@]}" > /dev/null
  args=(ec.bin 64)
else
  random_image ec.bin 98304 96
  # ShutDown = 0: a power-off is the backend's own (the sim: machine is
  # switched off, a real one never), so the run ends at the key prompt.
  printf 'FILE = ec.bin\nSSID = 5A17\nShutDown = 0\n' > TrellicConfig.ini
  "$ECSIM" new ref --ssid 5a17 "${fast[@]}" > /dev/null
  args=()
fi
cp -r ref trapped

status=0
EC_PORTS="trace:ref.trace:sim:ref" timeout 300 "$PROGRAM" "${args[@]}" < /dev/null > ref.out 2> ref.err ||
  status=$?
[ "$status" -eq 0 ] || fail "the sim: run returned $status: $(tail -c 1500 ref.out) $(cat ref.err)"
# The sanitizers' leak check stops the world with ptrace, which a traced
# program cannot: it is left to the untraced runs.
status=0
EC_PORTS="$BACKEND" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 300 \
  "$TRAP" $([ "$BACKEND" = devport ] && echo --devport) trapped trapped.trace -- \
  "$PROGRAM" "${args[@]}" < /dev/null > trapped.out 2> trapped.err || status=$?
grep -F 'port_trap: FAIL' trapped.err && fail "the trap refused an access (above)"
[ "$status" -eq 0 ] || fail "the $BACKEND run returned $status: $(tail -c 1500 trapped.out) $(cat trapped.err)"

cmp -s ref.out trapped.out || fail "the output differs: $(diff ref.out trapped.out | head -20)"
grep -v '^port_trap: ' trapped.err > trapped.program.err || true
cmp -s ref.err trapped.program.err ||
  fail "the error output differs: $(diff ref.err trapped.program.err | head -20)"
lines=$(wc -l < ref.trace)
[ "$lines" -gt 100000 ] || fail "the sim: run made only $lines accesses"
if ! cmp -s ref.trace trapped.trace; then
  fail "the accesses differ ($lines on sim:, $(wc -l < trapped.trace) trapped); first:
$(diff ref.trace trapped.trace | head -8)"
fi
size=$(stat -c %s ec.bin)
cmp -n "$size" trapped/flash.bin ec.bin || fail "the trapped machine's flash is not the image"
cmp -s trapped/flash.bin ref/flash.bin || fail "the two machines' flash differ"
"$ECSIM" show ref > ref.show
"$ECSIM" show trapped > trapped.show
cmp -s ref.show trapped.show || fail "the machines differ: $(diff ref.show trapped.show)"
grep -qx violations=0 trapped.show || fail "protocol violations: $(cat trapped.show)"
grep -qx flash_mode=0 trapped.show || fail "left in flash mode: $(cat trapped.show)"
echo "$KIND on $BACKEND, trapped: $lines accesses and pauses as on sim:, $(grep '^port_trap: ' trapped.err)"
