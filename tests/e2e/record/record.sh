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
  "r['state'] == {'flash_mode': 'left', 'erased': [0, 4095], 'written': None, 'verified': False}"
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

# TrellicTool, refused: a project identifier that differs.
"$ECSIM" new ts --ssid 4321 > /dev/null
status=0
EC_RESULT=$PWD/ts.jsonl EC_PORTS=sim:ts "$TOOL" < /dev/null > ts.out || status=$?
[ "$status" -eq 2 ] || fail "refused TrellicTool: exit status $status"
check_record ts.jsonl "r['outcome'] == 'refused'" "r['reason'] == '$(text trellictool.lines.ssid_failed)'" \
  "r['exit_status'] == 2" "r['image']['sha256'] == '$SHA'"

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
  "r['state'] == {'flash_mode': 'left', 'erased': [0, 65535], 'written': [0, 65535], 'verified': False}"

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
