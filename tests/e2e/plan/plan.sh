#!/usr/bin/env bash
# --plan of each host program against a table of machines. A dry run
# changes nothing: the flash, its status register and the machine's record
# of erases and writes stay as they were; TrellicTool and TrellicToolUefi
# never enter flash mode, qvx enters it to identify the part and leaves it
# without a reset. Where the real run would go ahead the plan is printed,
# exit 0, outcome "planned"; where it would refuse, the dry run refuses with
# the real run's output and exit status (the real run on a copy of the
# same machine says so).
# Usage: plan.sh ECSIM TRELLICTOOL TRELLICTOOLUEFI QVX
set -euo pipefail
ECSIM="$1"
declare -A PROGRAM=([TrellicTool]="$2" [TrellicToolUefi]="$3" [qvx]="$4")
E2E_NAME=plan-e2e
source "$(dirname "$0")/../lib.sh"

random_image ec.bin 98304 7
random_image q.bin 131072 8
"$ECSIM" new good --ssid 5a17 > /dev/null
"$ECSIM" new small --ssid 5a17 --flash c2-page256 > /dev/null
"$ECSIM" new wrong_id --ssid 4321 > /dev/null
"$ECSIM" new protected --ssid 5a17 --flash bf-aai-word > /dev/null

# show_value DIR KEY: one value of `ecsim show`.
show_value() { "$ECSIM" show "$1" | sed -n "s/^$2=//p"; }

# The last session of DIR (the table's machines are new: the one run's, if
# it opened the machine at all): its phases' names, its erased and
# programmed sectors ("flash mode,identify,... erased=0 programmed=0").
last_session() {
  "$ECSIM" report "$1" --json | python3 -c '
import json, sys
d = json.load(sys.stdin)
if not d["sessions"]:
    print("no session erased=0 programmed=0")
    sys.exit()
s = d["sessions"][-1]
names = sorted({p["name"] for p in d["phases"] if p["session"] == s["number"]})
c = s["sectors"]["counts"]
print(",".join(names), "erased=%d" % (c["erased"] + c["erased_programmed"]),
      "programmed=%d" % (c["programmed"] + c["erased_programmed"]))'
}

# run PROGRAM DIR OUT [--plan] ARGS...: the program on sim:DIR, no input,
# its record in OUT.jsonl, its output in OUT.txt; sets STATUS.
run() {
  local program="$1" dir="$2" out="$3"
  shift 3
  STATUS=0
  EC_RESULT="$PWD/$out.jsonl" EC_PORTS="sim:$dir" timeout 120 "${PROGRAM[$program]}" "$@" \
    < /dev/null > "$out.txt" 2> "$out.err" || STATUS=$?
}

# record OUT PYTHON-EXPRESSION...: the one record line of OUT.jsonl, `r`.
record() {
  local out="$1"
  shift
  python3 - "$out.jsonl" "$@" <<'PY' || fail "record $out.jsonl: $(cat "$out.jsonl")"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
assert len(lines) == 1, f"{len(lines)} lines"
r = json.loads(lines[0])
for expression in sys.argv[2:]:
    assert eval(expression), expression
PY
}

config() { printf 'FILE=%s\nSSID=5A17\nShutDown=0\n' "$1" > TrellicConfig.ini; }

# One row: the program, the machine, the image it is given, the dry run's
# exit status, and "plan" where the run would go ahead, else the refusal's
# slot in the texts fixture and its arguments (its line, shown by both
# runs). TrellicToolUefi and qvx check no project identifier: on the
# wrong one they go ahead as their real runs do.
while IFS='|' read -r program machine image status expect; do
  trim program machine image status expect
  [ -n "$program" ] || continue
  what="$program on $machine with $image"
  case "$program" in
    TrellicTool) config "$image"; args=() ;;
    TrellicToolUefi) args=("$image") ;;
    qvx) args=("$image" "$(($( [ -f "$image" ] && stat -c %s "$image" || echo 131072) / 1024))") ;;
  esac
  rm -rf p r p.jsonl r.jsonl
  cp -r "$machine" p
  cp -r "$machine" r
  status_before="$(show_value p spi_status)"
  resets_before="$(show_value p ec_resets)"

  run "$program" p p --plan "${args[@]}"
  [ "$STATUS" -eq "$status" ] || fail "$what: --plan exit status $STATUS, expected $status: $(tail -c 1500 p.txt) $(cat p.err)"
  cmp -s p/flash.bin "$machine/flash.bin" || fail "$what: --plan changed the flash"
  [ "$(show_value p spi_status)" = "$status_before" ] || fail "$what: --plan changed the status register"
  [ "$(show_value p ec_resets)" = "$resets_before" ] || fail "$what: --plan reset the EC"
  [ "$(show_value p flash_mode)" = 0 ] || fail "$what: --plan left the EC in flash mode"
  session="$(last_session p)"
  case "$session" in *" erased=0 programmed=0") ;; *) fail "$what: --plan erased or wrote: $session" ;; esac
  # TrellicTool and TrellicToolUefi identify the part outside flash mode.
  if [ "$program" != qvx ]; then
    case "$session" in *"flash mode"*) fail "$what: --plan entered flash mode: $session" ;; esac
  fi

  if [ "$expect" = plan ]; then
    grep -qF -- "$(text plan.header)" p.txt || fail "$what: no plan: $(cat p.txt)"
    grep -qF -- "$(text plan.go_ahead)" p.txt || fail "$what: no go-ahead line: $(cat p.txt)"
    grep -qF -- "$(text --head plan.modelled_time)" p.txt || fail "$what: no modelled time: $(cat p.txt)"
    record p "r['outcome'] == 'planned'" "r['exit_status'] == 0" "r['arguments'][0] == '--plan'" \
      "r['machine'] == {'kind': 'sim', 'folder': 'p', 'preset': '''$(show_value p preset)'''}" \
      "r['plan']['modelled_s'] > 0" "r['modelled_s'] >= 0"
    # The real run goes ahead where the plan said so, and takes about the
    # modelled time the plan gave (docs/decisions.md: within a tenth).
    run "$program" r r "${args[@]}"
    [ "$STATUS" -eq 0 ] || fail "$what: the plan went ahead, the real run exited $STATUS: $(tail -c 1500 r.txt)"
    python3 - p.jsonl r.jsonl <<'PY' || fail "$what: the plan's modelled time is not the run's: $(cat p.jsonl r.jsonl)"
import json, sys
planned = json.loads(open(sys.argv[1]).read())["plan"]["modelled_s"]
real = json.loads(open(sys.argv[2]).read())["modelled_s"]
assert abs(planned - real) <= real / 10, (planned, real)
PY
  else
    # shellcheck disable=SC2086 # the slot's key, then its arguments
    line="$(text $expect)"
    grep -qF -- "$line" p.txt || fail "$what: no \"$line\": $(tail -c 1500 p.txt)"
    grep -qF -- "$(text plan.header)" p.txt && fail "$what: a plan printed for a refused run: $(cat p.txt)"
    record p "r['outcome'] in ('refused', 'failed')" "r['exit_status'] == $status" "r['plan'] is None"
    # The real run refuses the same way, with the same output.
    run "$program" r r "${args[@]}"
    [ "$STATUS" -eq "$status" ] || fail "$what: the real run exited $STATUS, the plan $status"
    cmp -s p.txt r.txt || fail "$what: the real run's output differs: $(diff p.txt r.txt | head -20)"
    cmp -s r/flash.bin "$machine/flash.bin" || fail "$what: the real run changed the flash"
  fi
done <<'TABLE'
TrellicTool     | good      | ec.bin      | 0  | plan
TrellicTool     | small     | ec.bin      | 2  | trellictool.lines.part_too_small 0xc2 0x20 0x10 64 96
TrellicTool     | wrong_id  | ec.bin      | 2  | trellictool.lines.ssid_failed
TrellicTool     | good      | missing.bin | 2  | trellictool.lines.image_failed
TrellicToolUefi | good      | ec.bin      | 0  | plan
TrellicToolUefi | small     | ec.bin      | 3  | trellictool_uefi.lines.part_too_small 0xc2 0x20 0x10 64 96
TrellicToolUefi | wrong_id  | ec.bin      | 0  | plan
TrellicToolUefi | good      | missing.bin | 14 | trellictool_uefi.lines.no_file missing.bin
qvx             | good      | q.bin       | 0  | plan
qvx             | small     | q.bin       | 1  | qvx.plan.past_chip
qvx             | wrong_id  | q.bin       | 0  | plan
qvx             | good      | missing.bin | 1  | qvx.image.open_fail
qvx             | protected | q.bin       | 0  | plan
TABLE

# --plan is the first argument or an argument like any other; qvx plans
# only a flash command line.
rm -rf p p.jsonl && cp -r good p
run qvx p p --plan /S 64
[ "$STATUS" -eq 1 ] || fail "qvx --plan /S: exit status $STATUS"
grep -qF -- "$(text qvx.command_line.plan_refused)" p.txt || fail "qvx --plan /S: no refusal: $(cat p.txt)"
[ ! -e QVEFW.bin ] || fail "qvx --plan /S saved the flash"
record p "r['outcome'] == 'refused'"
echo "e2e plan: all cases passed"
