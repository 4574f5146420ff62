#!/usr/bin/env bash
# ./run demo after its build, on a terminal as a newcomer runs it: every
# step passes, each program line is a row of its own (no carriage return,
# no cursor movement, no note run into a program's last line), the lines
# the demo adds explain what is shown, diff, violations and the report are
# shown on the planted fault, and the demo ends with the next commands to
# try, which work as written, also after ./run test has made dist/ anew.
# Usage: demo_lines.sh DEMO_SCRIPT BIN_DIR
set -euo pipefail
DEMO="$(realpath "$1")"
BIN="$(realpath "$2")"
E2E_NAME=demo
source "$(dirname "$0")/../lib.sh"
ECSIM="$BIN/ecsim"
command -v script > /dev/null || fail "no script (package bsdutils) for the pseudo-terminal"

# The build tree in dist/'s shape: programs in host/, test helpers in test/.
mkdir dist
ln -s "$BIN" dist/host
ln -s "$BIN/test" dist/test

# On a pseudo-terminal, where the programs would move the cursor and clear
# the screen if they wrote to it. The terminal ends lines in "\r\n".
status=0
script -qec "DIST=dist DEMO_DIR=demo bash '$DEMO'" /dev/null > tty.txt 2>&1 < /dev/null || status=$?
sed 's/\r$//' tty.txt > out.txt
[ "$status" -eq 0 ] || fail "demo exit status $status: $(tail -20 out.txt)"

# Each line a row of its own.
if grep -n $'[\r\x1b]' out.txt > raw.txt; then
  fail "carriage returns or escape sequences: $(head -5 raw.txt | cat -A)"
fi
if grep -nE '.# (Exit code|Each line|Now the)' out.txt > joined.txt; then
  fail "a note run into a program's line: $(cat joined.txt)"
fi
for line in "$(text trellictool.run.success)" \
  "$(text trellictool.lines.ssid_failed)" \
  "$(text qvx.banner.title "$(text qvx.banner.version)")" "$(text qvx.flash.block_debug 0 1)" \
  "$(text trellictool_uefi.run.verify_done)" "$(text trellictool_uefi.lines.usage TrellicToolUefi)"; do
  grep -qxF -- "$line" out.txt || fail "\"$line\" is not a row of its own"
done

# after PATTERN LINE: LINE (exactly) follows the first line matching PATTERN
# within the next 12 lines.
after() {
  sed -n "\|$1|,+12p" out.txt | grep -qxF -- "$2" ||
    fail "no \"$2\" after \"$1\": $(sed -n "\|$1|,+12p" out.txt)"
}

# The demo's own lines: commands, notes and the parts' titles. The status
# reads are explained, not labelled with a line of the demo's own.
after '^\$ EC_PORTS=unix:notebook.sock ecports W 2e 07 ' 'ff'
after '^\$ EC_PORTS=unix:notebook.sock ecports W 2e 07 ' \
  "# 00 from 0x206: the EC's status port answers there now, idle (OBF and IBF"
for n in 1 2 3 4 5 6; do
  grep -qE "^==== $n of 6: .+ ====\$" out.txt || fail "no title of part $n: $(grep '^====' out.txt)"
done
grep -qxF '# "$ " are the commands the demo runs, lines starting with "# " its notes, and' out.txt ||
  fail "the demo does not say what its lines are"
# Every run of a flash program is followed by a note on its exit code.
awk '/^\$ .*(TrellicTool|TrellicToolUefi|qvx)( |$)/ { runs++; run = $0; next }
     run != "" && /^(# |\$ )/ { if ($0 !~ /^# Exit code [0-9]+/) print run; run = "" }
     END { if (run != "") print run; if (runs < 6) print "only " runs " runs" }' out.txt > unexplained.txt
[ ! -s unexplained.txt ] || fail "exit code not explained after: $(cat unexplained.txt)"

# diff on a notebook that holds its image, and on the planted fault with
# violations and the report.
after '^\$ ecsim diff notebook ec.bin$' 'same: the flash holds ec.bin (98304 bytes) at 0x000000'
after '^\$ ecsim new notebook --set fault.stuck_busy=1$' \
  'SPI flash stayed busy (status bit 0, read on port 0x202) for 10 s while erasing sector 0x0'
# The violations: the identification, the write enable and the erase, sent
# to a flash that was busy from the start, in that order and nothing else
# (the way out after the time-out carries no SPI command); as many as the
# saved machine counts.
sed -n '/^\$ ecsim violations notebook$/,/^# /p' out.txt > violations.txt
sed -n 's/^#[0-9]* [RW] 0x[0-9A-F]* [-<>]* 0x[0-9A-F]*: SPI command while the flash was busy (\(0x..\))$/\1/p' \
  violations.txt | tr '\n' ' ' > opcodes.txt
[ "$(cat opcodes.txt)" = "0x9F 0x06 0x20 " ] || fail "not the three first commands: $(cat violations.txt)"
grep -qE '^#[0-9]+ W 0x002F <- 0x9F: ' violations.txt || fail "0x9F not through the Super I/O: $(cat violations.txt)"
after 'flash_mode.ec_channel.violations' 'flash_mode=0'
counted="$("$ECSIM" show demo/50-planted-fault/notebook | sed -n 's/^violations=//p')"
[ -n "$counted" ] && [ "$counted" -gt 0 ] || fail "the planted fault's machine counts no violation"
grep -qx "$counted violations" violations.txt || fail "not $counted violations: $(cat violations.txt)"
sed -n '/fault.stuck_busy=1$/,$p' out.txt > fault.txt
grep -q '^differs: .* against ec.bin (98304 bytes) at 0x000000$' fault.txt ||
  fail "no diff on the planted fault: $(cat fault.txt)"
grep -qx '0x000000  eeeeeeeeeeeeeeeeeeeeeeee----------------------------------------' fault.txt ||
  fail "no map of the planted fault"
report="$(sed -n 's/^# The planted fault.s report: open \(.*\) in a browser\.$/\1/p' out.txt)"
[ "$report" = demo/50-planted-fault/report.html ] || fail "where the report is: $(tail -15 out.txt)"
grep -q 'id="flash-map"' "$report" || fail "the report is not the page"
grep -q 'SPI command while the flash was busy' "$report" || fail "the report lists no violation"
expect_show demo/50-planted-fault/notebook powered_off=0

# The next commands, last; those that name a program run as written.
tail -12 out.txt > next.txt
grep -qx '# Next, try:' next.txt || fail "no next commands: $(cat next.txt)"
grep -qx '#   ./run test' next.txt || fail "./run test not suggested: $(cat next.txt)"
grep -q "walkthrough" next.txt || fail "the README walkthrough not suggested: $(cat next.txt)"
grep -q '^#   dist/host/ecsim report ' next.txt || fail "ecsim report not suggested: $(cat next.txt)"
# ./run test, the first suggestion, removes dist/ and builds it anew; the
# notebooks are not in it.
rm -rf dist
mkdir dist
ln -s "$BIN" dist/host
ln -s "$BIN/test" dist/test
while IFS= read -r command; do
  rc=0
  bash -c "$command" > next.out 2>&1 || rc=$?
  # violations may exit 1 when it lists some
  [ "$rc" -eq 0 ] || [[ "$command" == *" violations "* && "$rc" -eq 1 ]] ||
    fail "\"$command\" exit status $rc: $(cat next.out)"
done < <(sed -n 's/^#   \(dist\/host\/.*\)$/\1/p' next.txt)
[ -f qvx.html ] || fail "the suggested report was not written"

# The demo clears only a folder it made: one that holds other files is left
# as it is, and the demo says so.
mkdir mine
echo keep > mine/notes.txt
status=0
DIST=dist DEMO_DIR=mine bash "$DEMO" > mine.out 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -q 'mine holds files the demo did not make' mine.out ||
  fail "a folder the demo did not make: exit $status: $(cat mine.out)"
[ "$(cat mine/notes.txt)" = keep ] || fail "the demo cleared a folder it did not make"
echo ok
