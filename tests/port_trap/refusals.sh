#!/usr/bin/env bash
# port_trap itself: the byte forms of IN and OUT (port in DX, port as an
# immediate) and a one-byte /dev/port access are performed on the machine
# and traced; every access the programs never make ends the run with exit
# status 90 and one line naming it, before it reaches the machine.
# Usage: refusals.sh ECSIM PORT_TRAP PORT_PROBE
set -euo pipefail
ECSIM="$1"
TRAP="$2"
PROBE="$3"
E2E_NAME=io-trap-refusals
source "$(dirname "$0")/../e2e/lib.sh"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"  # see whole_run.sh

"$ECSIM" new m > /dev/null

# case | port_trap option | the FAIL line's end, or the trace a run leaves
cases=(
  "bytes        |           |W 0066 80;R 0066 = 0a"
  "devport      | --devport |W 0066 01;R 0062 = 00"
  "word         |           |an OUT at * (port 0x66) is 16-bit: the programs make byte accesses only"
  "dword        |           |an IN at * (port 0x62) is 32-bit: the programs make byte accesses only"
  "string       |           |an OUT at * (port 0x66) is a string instruction (INS/OUTS)"
  "unlisted     |           |an OUT at * (port 0x80): port 0x80 is not one of the programs' ports"
  "ungranted    |           |an OUT at * (port 0x66): port 0x66 was never granted with ioperm (a real machine faults)"
  "devport-wide | --devport |a 2-byte read of /dev/port at 0x62: the programs make byte accesses only"
  "bytes        | --devport |EC_PORTS=devport asked for ioperm"
  "devport      |           |EC_PORTS=io opened /dev/port"
  "fault        |           |the program faulted at * (SIGSEGV, code 1, address 0x14), not at a port instruction"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what option expected <<< "$row"
  trim what option expected
  status=0
  # shellcheck disable=SC2086  # the option is one word or none
  "$TRAP" $option m m.trace -- "$PROBE" "$what" > out.txt 2> err.txt || status=$?
  if [[ "$expected" == [WR]\ * ]]; then
    [ "$status" -eq 0 ] || fail "$what$option: exit status $status: $(cat err.txt)"
    [ "$(paste -sd ';' m.trace)" = "$expected" ] || fail "$what$option: trace $(cat m.trace)"
    [ "$(cat out.txt)" = "${expected##* }" ] || fail "$what$option: read $(cat out.txt)"
  else
    [ "$status" -eq 90 ] || fail "$what$option: exit status $status, expected 90: $(cat err.txt)"
    line="$(grep '^port_trap: FAIL: ' err.txt)" || fail "$what$option: no FAIL line: $(cat err.txt)"
    # shellcheck disable=SC2053  # the expected end is a pattern (* for an address)
    [[ "${line#port_trap: FAIL: }" == $expected ]] || fail "$what$option: $line"
    [ "$(grep -c . err.txt)" -eq 1 ] || fail "$what$option: more than one line: $(cat err.txt)"
    ! grep -q '^W' m.trace || [ "$what" = devport-wide ] ||
      fail "$what$option: a refused access reached the machine: $(cat m.trace)"
  fi
  echo "ok: $what$option"
done
