#!/usr/bin/env bash
# The host dies mid-page-program, or with a byte the EC sent untaken; the
# next run of each program finds the EC out of its normal mode at 0xDC.
#   rerun.sh ECSIM BIN   (BIN: the folder of the programs)
set -euo pipefail
ECSIM="$1"
BIN="$2"
E2E_NAME="rerun"
# shellcheck source=../lib.sh
. "$(cd "$(dirname "$0")" && pwd)/../lib.sh"

random_image old.bin 131072 28
random_image ec.bin 98304 29
random_image big.bin 131072 30
printf 'FILE = ec.bin\nSSID = 0x1234\nShutDown = 1\n' > TrellicConfig.ini
"$ECSIM" new tpl --image old.bin > /dev/null

accesses() { "$ECSIM" show "$1" | sed -n 's/^accesses=//p'; }
in_flash_mode() { "$ECSIM" show "$1" | grep -qx 'flash_mode=1'; }
# run_on DIR PROGRAM ARGS...: one run on DIR, its printed text in out.txt
# (carriage returns as line ends), its record in record.jsonl; its status.
run_on() {
  local dir="$1" status=0
  shift
  rm -f record.jsonl
  # (the shell's own "Killed" notice of a host-dies run dropped with it)
  { EC_PORTS="sim:$dir" EC_RESULT="$WORK/record.jsonl" "$@" < /dev/null > raw.txt 2>&1; } 2> /dev/null \
    || status=$?
  tr '\r' '\n' < raw.txt > out.txt
  return "$status"
}
# cut DIR POINT PROGRAM ARGS...: a fresh copy of the template as DIR, the
# program killed with the host at POINT, the fault cleared.
cut() {
  local dir="$1" point="$2"
  shift 2
  rm -rf "$dir"
  cp -r tpl "$dir"
  "$ECSIM" set "$dir" "fault.host_dies_after=$point" > /dev/null
  local status=0
  run_on "$dir" "$@" || status=$?
  ((status == 137)) || fail "$* cut at $point: exit $status, not killed"
  "$ECSIM" set "$dir" fault.clear=1 > /dev/null
}
# state PROGRAM NEXT: PROGRAM's State line for an earlier run's leftovers.
state() {
  text "$1.state.line" "$(text --raw "$1.state.earlier_mode")" \
    "$(text --raw "$1.state.earlier_flash")" "$(text --raw "$1.state.$2")"
}
expect_earlier_record() {
  jq -e '.state == {"flash_mode":"maybe_entered","erased":null,"written":null,
                    "verified":false,"earlier_run":true}' record.jsonl > /dev/null \
    || fail "$1: record state $(jq -c .state record.jsonl)"
}

# A: the host dies mid-page-program (a point inside the program phase whose
# re-run finds the page written: the transaction was open).
for program in trellictool trellictool_uefi qvx; do
  case "$program" in
    trellictool) COMMAND=("$BIN/TrellicTool") ;;
    trellictool_uefi) COMMAND=("$BIN/TrellicToolUefi" ec.bin) ;;
    qvx) COMMAND=("$BIN/qvx" big.bin 128) ;;
  esac
  rm -rf whole && cp -r tpl whole
  run_on whole "${COMMAND[@]}" || fail "${COMMAND[*]}: the whole run failed"
  total=$(accesses whole)
  found=""
  for step in $(seq 0 15); do
    point=$((total * (30 + step * 4) / 100 + step * 97))
    cut a "$point" "${COMMAND[@]}"
    cp a/flash.bin cut.bin
    status=0
    run_on a "${COMMAND[@]}" || status=$?
    if ! cmp -s cut.bin a/flash.bin; then
      found=$point
      break
    fi
  done
  [ -n "$found" ] || fail "$program: no cut in the program phase left a page open"
  ((status != 0)) || fail "$program re-run after the cut at $found: exit 0"
  grep -qxF "$(state "$program" earlier_left)" out.txt \
    || fail "$program re-run after the cut at $found: $(grep 'State:' out.txt)"
  grep -q 'State: .*the flash is unchanged' out.txt && fail "$program: said unchanged"
  expect_earlier_record "$program re-run"
  in_flash_mode a && fail "$program re-run: the EC is still in flash mode"
  # The next step it gave: one more run now flashes the notebook.
  run_on a "${COMMAND[@]}" || fail "$program: the run after the re-run failed"
  echo "A $program: cut at $found, the open transaction completed by the re-run and said so; the next run passed"
done

# B: TrellicTool and TrellicToolUefi cut with a byte of the EC's untaken
# (a read in the verify phase); the re-run finds it waiting before 0xDC.
for program in trellictool trellictool_uefi; do
  case "$program" in
    trellictool) COMMAND=("$BIN/TrellicTool") ;;
    trellictool_uefi) COMMAND=("$BIN/TrellicToolUefi" ec.bin) ;;
  esac
  rm -rf whole && cp -r tpl whole
  run_on whole "${COMMAND[@]}" || fail "${COMMAND[*]}: the whole run failed"
  total=$(accesses whole)
  found=""
  for step in $(seq 0 40); do
    point=$((total * 90 / 100 + step))
    cut b "$point" "${COMMAND[@]}"
    status=0
    run_on b "${COMMAND[@]}" || status=$?
    if grep -qxF "$(state "$program" earlier_held)" out.txt; then
      found=$point
      break
    fi
  done
  [ -n "$found" ] || fail "$program: no cut left a byte waiting: $(grep 'State:' out.txt)"
  ((status != 0)) || fail "$program re-run after the cut at $found: exit 0"
  grep -q 'State: flash mode was not entered' out.txt && fail "$program: said not entered"
  expect_earlier_record "$program re-run"
  in_flash_mode b || fail "$program: the EC left flash mode: the case is not B"
  # The same run again stops the same way; the next step it gave recovers:
  # qvx once, then the tool.
  run_on b "${COMMAND[@]}" && fail "$program: a second run passed past the waiting byte"
  grep -qxF "$(state "$program" earlier_held)" out.txt || fail "$program: second run differs"
  run_on b "$BIN/qvx" ec.bin 96 && fail "qvx passed on an EC in flash mode"
  in_flash_mode b && fail "qvx did not take the EC out of flash mode"
  run_on b "${COMMAND[@]}" || fail "$program after qvx: $(grep 'State:' out.txt)"
  echo "B $program: cut at $found, the byte waiting said; qvx then the tool recovered"
done
