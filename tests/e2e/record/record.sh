#!/usr/bin/env bash
# EC_RESULT: each run of a host program appends one JSON line; a flashed
# run and a stopped run of each program, qvx's failed verify and refusal
# after flash-mode entry, a run with no backend, a record that cannot be
# written or is a FIFO (a warning, the exit status unchanged) and runs
# that append to one file at once.
# Usage: record.sh ECSIM TRELLICTOOL TRELLICTOOLUEFI QVX
set -euo pipefail
ECSIM="$1"
TOOL="$2"
UEFITOOL="$3"
QVX="$4"
E2E_NAME=record-e2e
source "$(dirname "$0")/../lib.sh"

# check_record FILE PYTHON-EXPRESSION...: FILE holds exactly one line, a
# JSON object `r`, and every expression holds for it.
check_record() {
  local file="$1"
  shift
  python3 - "$file" "$@" <<'PY' || fail "record $1: $(cat "$1")"
import json, re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
assert len(lines) == 2 and lines[1] == "", f"{len(lines) - 1} lines"
r = json.loads(lines[0])
for key in ("program", "version", "commit", "arguments", "backend", "image", "spi_id", "outcome",
            "reason", "phase", "address", "state", "exit_status", "started", "duration_s"):
    assert key in r, f"no {key}"
assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", r["started"]), r["started"]
assert r["duration_s"] >= 0
for expression in sys.argv[2:]:
    assert eval(expression), expression
PY
}

random_image ec.bin 98304 5
SHA=$(sha256sum ec.bin | cut -d' ' -f1)

# TrellicToolUefi, flashed: the machine powers off, exit 0.
"$ECSIM" new u > /dev/null
EC_RESULT=$PWD/u.jsonl EC_PORTS=sim:u "$UEFITOOL" ec.bin > u.out
check_record u.jsonl "r['program'] == 'TrellicToolUefi'" "r['outcome'] == 'flashed'" \
  "r['exit_status'] == 0" "r['backend'] == 'sim'" "r['arguments'] == ['ec.bin']" \
  "r['image'] == {'name': 'ec.bin', 'size': 98304, 'sha256': '$SHA'}" \
  "r['state'] is None and r['reason'] is None"

# TrellicToolUefi, stopped: a flash that stays busy; the stop line, then the
# state line, and the record says the same.
"$ECSIM" new us > /dev/null
"$ECSIM" set us fault.stuck_busy=1 > /dev/null
status=0
EC_RESULT=$PWD/us.jsonl EC_PORTS=sim:us "$UEFITOOL" ec.bin > us.out || status=$?
[ "$status" -eq 18 ] || fail "stopped TrellicToolUefi: exit status $status"
US_STATE="$(text trellictool_uefi.state.line "$(text trellictool_uefi.state.left)" \
  "$(text trellictool_uefi.state.erased 0 0xFFF)" "$(text trellictool_uefi.state.run_again)")"
grep -qxF -- "$US_STATE" <(tr -d '\r' < us.out) || fail "no state line: $(cat us.out)"
STOP=$(tr -d '\r' < us.out | grep -B1 -xF -- "$US_STATE" | head -1)
check_record us.jsonl "r['outcome'] == 'stopped'" "r['exit_status'] == 18" \
  "r['phase'] == 'erasing' and r['address'] == 0" "r['reason'] == '''$STOP'''" \
  "r['state'] == {'flash_mode': 'left', 'erased': [0, 4095], 'written': None, 'verified': False, 'earlier_run': False}"
# The machine's own record of that session names the same stop line, though
# the line is printed without colour or a failure word.
"$ECSIM" report us --json | python3 -c '
import json, sys
sessions = json.load(sys.stdin)["sessions"]
assert [s["stop_line"] for s in sessions] == [sys.argv[1]], sessions' "$STOP" ||
  fail "the session's stop line is not the run's: $("$ECSIM" report us --json)"

# TrellicTool, flashed (ShutDown=0: it waits for a key, stdin gives none).
printf 'FILE=ec.bin\nSSID=5A17\nShutDown=0\n' > TrellicConfig.ini
"$ECSIM" new t --ssid 5a17 > /dev/null
EC_RESULT=$PWD/t.jsonl EC_PORTS=sim:t "$TOOL" < /dev/null > t.out
check_record t.jsonl "r['program'] == 'TrellicTool'" "r['outcome'] == 'flashed'" \
  "r['exit_status'] == 0" "r['image']['sha256'] == '$SHA'" \
  "re.fullmatch('[0-9a-f]{6}', r['spi_id'])"

# A signal at TrellicTool's last prompt ends the program as the key would,
# once the run has ended: a verified flash stays a success (exit 0, record
# flashed, the session's status 0), a failed verify a failure (exit 2,
# record verify_failed). Background jobs of a script ignore SIGINT: env
# gives the program the default back, as a terminal's Ctrl-C finds it.
PROMPT="$(text trellictool.lines.pause_prompt)"
signal_at_prompt() {  # MACHINE SIGNAL: the exit status in $status
  local machine="$1" sig="$2" pid
  rm -f keys && mkfifo keys
  EC_RESULT=$PWD/$machine.jsonl EC_PORTS=sim:$machine env --default-signal=INT "$TOOL" \
    < keys > "$machine.out" 2>&1 &
  pid=$!
  exec 3> keys
  for _ in $(seq 1 600); do
    grep -qF -- "$PROMPT" "$machine.out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -qF -- "$PROMPT" "$machine.out" || fail "$machine: no prompt: $(cat "$machine.out")"
  kill -s "$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
}
printf 'FILE=ec.bin\nSSID=5A17\nShutDown=0\n' > TrellicConfig.ini
for sig in INT TERM HUP; do
  "$ECSIM" new "p-$sig" --ssid 5a17 > /dev/null
  signal_at_prompt "p-$sig" "$sig"
  [ "$status" -eq 0 ] || fail "SIG$sig at the prompt after a passed flash: exit status $status"
  check_record "p-$sig.jsonl" "r['outcome'] == 'flashed'" "r['exit_status'] == 0"
  "$ECSIM" report "p-$sig" --json | python3 -c '
import json, sys
assert [s["exit_status"] for s in json.load(sys.stdin)["sessions"]] == [0]' ||
    fail "SIG$sig at the prompt: the session's status: $("$ECSIM" report "p-$sig" --json)"
  cmp -n 98304 "p-$sig/flash.bin" ec.bin || fail "SIG$sig at the prompt: the flash differs"
done
"$ECSIM" new p-fail --ssid 5a17 --set fault.stuck_program=8000:ff > /dev/null
signal_at_prompt p-fail INT
[ "$status" -eq 2 ] || fail "SIGINT at the prompt after a failed verify: exit status $status"
check_record p-fail.jsonl "r['outcome'] == 'verify_failed'" "r['exit_status'] == 2"

# TrellicTool, refused: a project identifier that differs.
"$ECSIM" new ts --ssid 4321 > /dev/null
status=0
EC_RESULT=$PWD/ts.jsonl EC_PORTS=sim:ts "$TOOL" < /dev/null > ts.out || status=$?
[ "$status" -eq 2 ] || fail "refused TrellicTool: exit status $status"
check_record ts.jsonl "r['outcome'] == 'refused'" "r['reason'] == '$(text trellictool.lines.ssid_failed)'" \
  "r['exit_status'] == 2" "r['image']['sha256'] == '$SHA'"

# Both tools after a failed verify (a byte at 0x8000 whose bits stay 1): the
# failure line, then the state line with the first differing address; the
# record carries the failure line, that address and the state; no power-off,
# TrellicTool's ShutDown=1 notwithstanding; a failure status.
printf 'FILE=ec.bin\nSSID=5A17\nShutDown=1\n' > TrellicConfig.ini
AT_8000=$(python3 -c 'print("%02x" % open("ec.bin", "rb").read()[0x8000])')
[ "$AT_8000" != ff ] || fail "the image holds 0xff at 0x8000: pick another seed"
for program in "$TOOL" "$UEFITOOL"; do
  name="$(basename "$program")"
  case "$name" in
    TrellicTool) key=trellictool want_status=2 ;;
    *) key=trellictool_uefi want_status=27 ;;
  esac
  "$ECSIM" new "v-$name" --ssid 5a17 --set fault.stuck_program=8000:ff > /dev/null
  status=0
  EC_RESULT=$PWD/v-$name.jsonl EC_PORTS=sim:v-$name "$program" ec.bin < /dev/null \
    > "v-$name.out" || status=$?
  [ "$status" -eq "$want_status" ] || fail "$name failed verify: exit status $status"
  FAILED="$(text "$key.run.verify_failed" | tr -d '\r\n')"
  V_STATE="$(text "$key.state.line" "$(text "$key.state.left")" \
    "$(text "$key.state.erased_written" 0 0x17FFF 0 0x17FFF)$(text "$key.state.differs" 0x8000)" \
    "$(text "$key.state.check_failed")")"
  tr -d '\r' < "v-$name.out" | grep -A1 -xF -- "$FAILED" | tail -1 | grep -qxF -- "$V_STATE" ||
    fail "$name: no state line after the failure line: $(cat -A "v-$name.out" | tail -5)"
  check_record "v-$name.jsonl" "r['outcome'] == 'verify_failed'" "r['exit_status'] == $status" \
    "r['reason'] == '''$FAILED'''" "r['phase'] is None and r['address'] == 0x8000" \
    "r['state'] == {'flash_mode': 'left', 'erased': [0, 98303], 'written': [0, 98303], 'verified': False, 'earlier_run': False}"
  expect_show "v-$name" powered_off=0 flash_mode=0 ec_channel=0x62/0x66 violations=0
  if [ "$name" = TrellicTool ]; then  # it waits at its prompt right after the state line
    [ "$(tail -2 "v-$name.out" | tr -d '\r')" = "$V_STATE"$'\n'"$PROMPT" ] ||
      fail "TrellicTool: no prompt after the state line: $(tail -c 400 "v-$name.out" | cat -A)"
  fi
done
# TrellicTool's own line for the byte stays as it is, one for the one byte.
DIFF="$(text trellictool.run.difference 0xff "0x$AT_8000")"
[ "$(grep -cF -- "$DIFF" v-TrellicTool.out)" -eq 1 ] || fail "TrellicTool: $(cat v-TrellicTool.out)"

# qvx, flashed and stopped.
random_image q.bin 131072 6
QSHA=$(sha256sum q.bin | cut -d' ' -f1)
"$ECSIM" new q --flash ef-dual-status > /dev/null
EC_RESULT=$PWD/q.jsonl EC_PORTS=sim:q "$QVX" q.bin 128 > q.out
check_record q.jsonl "r['program'] == 'qvx'" "r['outcome'] == 'flashed'" \
  "r['exit_status'] == 0" "r['arguments'] == ['q.bin', '128']" \
  "r['image'] == {'name': 'q.bin', 'size': 131072, 'sha256': '$QSHA'}" \
  "r['spi_id'] == 'ef4014'"
"$ECSIM" new qs --flash ef-dual-status > /dev/null
"$ECSIM" set qs fault.stuck_busy=1 > /dev/null
status=0
EC_RESULT=$PWD/qs.jsonl EC_PORTS=sim:qs "$QVX" q.bin 128 > qs.out || status=$?
[ "$status" -eq 1 ] || fail "stopped qvx: exit status $status"
STATE="$(text qvx.state.line "$(text qvx.state.left)" "$(text qvx.state.unchanged)" "$(text qvx.state.safe)")"
grep -qF -- "$STATE" qs.out || fail "qvx: $(cat qs.out)"
REASON="$(text qvx.stop.reason "$(text qvx.stop.time_out)" "$(text qvx.stop.flash_busy)")"
check_record qs.jsonl "r['outcome'] == 'stopped'" "r['exit_status'] == 1" \
  "r['reason'] == '$REASON'" \
  "r['state']['flash_mode'] == 'left'"

# qvx, a failed verify: the failure line as it reads as the reason, the
# first differing byte as the address, no phase, the state as for a stop.
"$ECSIM" new qv --flash ef-dual-status > /dev/null
"$ECSIM" set qv fault.stuck_program=8000:ff > /dev/null
status=0
EC_RESULT=$PWD/qv.jsonl EC_PORTS=sim:qv "$QVX" q.bin 128 > qv.out || status=$?
[ "$status" -eq 1 ] || fail "qvx failed verify: exit status $status"
VREASON="$(python3 - "$E2E_TEXTS" q.bin <<'PY'
import os, re, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
from expected_texts import printed, raw
image = open(sys.argv[2], "rb").read()
line = (raw("qvx.flash.verify") + printed("qvx.flash.verify_difference", 0x8000, image[0x8000], 0xFF)
        + raw("qvx.flash.verify_fail"))
print(re.sub(r"\s+", " ", line).strip())
PY
)"
check_record qv.jsonl "r['outcome'] == 'verify_failed'" "r['exit_status'] == 1" \
  "r['phase'] is None and r['address'] == 0x8000" "r['reason'] == '$VREASON'" \
  "r['state'] == {'flash_mode': 'left', 'erased': [0, 65535], 'written': [0, 65535], 'verified': False, 'earlier_run': False}"

# qvx, refused once 0xDC went out (a wrong answer): its line as the reason.
"$ECSIM" new qa --flash ef-dual-status > /dev/null
"$ECSIM" set qa fault.ack_noise=1 > /dev/null
status=0
EC_RESULT=$PWD/qa.jsonl EC_PORTS=sim:qa "$QVX" q.bin 128 > qa.out || status=$?
[ "$status" -eq 1 ] || fail "qvx after a wrong answer: exit status $status"
AREASON="$(text qvx.entry.wrong_ack_fail 0xa5 0x33 "$(text qvx.entry.nothing_erased)")"
check_record qa.jsonl "r['outcome'] == 'refused'" "r['reason'] == '$AREASON'" \
  "r['phase'] is None and r['address'] is None and r['spi_id'] is None"

# qvx with an empty image: flash mode entered and left, nothing written,
# so nothing was flashed.
: > empty.bin
"$ECSIM" new qe --flash ef-dual-status > /dev/null
EC_RESULT=$PWD/qe.jsonl EC_PORTS=sim:qe "$QVX" empty.bin 0 > qe.out
check_record qe.jsonl "r['outcome'] == 'done'" "r['exit_status'] == 0" \
  "r['image'] == {'name': 'empty.bin', 'size': 0, 'sha256': 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'}"

# Both tools on a part smaller than the 96 KB they write: refused, with the
# part's identification.
for program in "$UEFITOOL" "$TOOL"; do
  name="$(basename "$program")"
  "$ECSIM" new "small-$name" --flash c2-page32 > /dev/null
  status=0
  EC_RESULT=$PWD/small-$name.jsonl EC_PORTS=sim:small-$name "$program" ec.bin < /dev/null \
    > "small-$name.out" || status=$?
  [ "$status" -ne 0 ] || fail "$name on a 64 KB part: exit status 0"
  check_record "small-$name.jsonl" "r['outcome'] == 'refused'" "r['spi_id'] == 'c22210'" \
    "'64 KB' in r['reason'] or 'smaller' in r['reason']" "r['exit_status'] == $status"
done

# The documented jq example picks the stops out of a log.
command -v jq > /dev/null || fail "jq is missing (package jq; ./run setup installs it)"
cat u.jsonl qs.jsonl |
  jq -c 'select(.outcome != "flashed") | {program, outcome, reason, phase, state}' > jq.out
[ "$(wc -l < jq.out)" -eq 1 ] && grep -q '"program":"qvx","outcome":"stopped"' jq.out ||
  fail "jq example: $(cat jq.out)"

# No backend: failed, with the reason, exit 74.
status=0
env -u EC_PORTS EC_RESULT=$PWD/n.jsonl "$QVX" q.bin 128 > n.out 2> n.err || status=$?
[ "$status" -eq 74 ] || fail "no backend: exit status $status"
check_record n.jsonl "r['outcome'] == 'failed'" "r['exit_status'] == 74" \
  "r['backend'] is None" "'EC_PORTS' in r['reason']"

# A record that cannot be written: one warning, the run's own exit status.
status=0
EC_RESULT=$PWD/no/such/dir.jsonl "$QVX" > w.out 2> w.err || status=$?
[ "$status" -eq 0 ] || fail "unwritable record changed the exit status to $status"
grep -q '^qvx: warning: the run.s record was not written (.*no/such/dir.jsonl: No such file' w.err ||
  fail "no warning: $(cat w.err)"

# A record that is a FIFO: one warning at once, never a wait in open();
# the run flashed and saved, its exit status 0.
mkfifo r.fifo
"$ECSIM" new f > /dev/null
random_image f.bin 65536 9
status=0
EC_RESULT=$PWD/r.fifo EC_PORTS=sim:f timeout 60 "$QVX" f.bin 64 > f.out 2> f.err || status=$?
[ "$status" -eq 0 ] || fail "a FIFO record: exit status $status: $(tail -3 f.out) $(cat f.err)"
grep -qx "qvx: warning: the run.s record was not written ($PWD/r.fifo: it is not a regular file)" f.err ||
  fail "a FIFO record: $(cat f.err)"
[ "$(wc -l < f.err)" -eq 1 ] || fail "a FIFO record: more than one line: $(cat f.err)"
"$ECSIM" diff f f.bin > /dev/null || fail "a FIFO record: the flash was not saved"

# Runs at once on one file: every line whole, one per run.
for i in $(seq 1 12); do
  EC_RESULT=$PWD/shared.jsonl "$QVX" > /dev/null &
done
wait
python3 - shared.jsonl <<'PY' || fail "shared file: $(cat shared.jsonl)"
import json, sys
lines = open(sys.argv[1]).read().split("\n")
assert lines[-1] == "" and len(lines) == 13, len(lines)
assert all(json.loads(l)["outcome"] == "done" for l in lines[:-1])
PY
echo "every run left its record"
