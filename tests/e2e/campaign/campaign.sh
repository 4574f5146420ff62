#!/usr/bin/env bash
# ecsim campaign on each program as the suite runs it: the program cut at
# 40 points or more over its run (EC dies, host dies) plus every fault once,
# every run honest, and the recovery figures printed. Also the liar: a
# wrapper that says "success" for every run is caught exactly where the
# flash does not hold the image.
#   campaign.sh CASE ECSIM BIN [JOBS]   (BIN: the folder of the programs)
#   CASE: trellictool | trellictool_uefi | qvx | qvx_mn | liar
set -euo pipefail
CASE="$1"
ECSIM="$2"
DIST="$3"
JOBS="${4:-2}"
HERE="$(cd "$(dirname "$0")" && pwd)"
E2E_NAME="campaign-$CASE"
# shellcheck source=../lib.sh
. "$HERE/../lib.sh"

for tool in jq python3; do
  command -v "$tool" >/dev/null || fail "$tool is needed (install the $tool package)"
done

random_image ec.bin 98304 29
random_image big.bin 131072 30
random_image main.bin $((124 * 1024)) 31
printf 'FILE = ec.bin\nSSID = 0x1234\nShutDown = 1\n' > TrellicConfig.ini
# The notebook holds an older firmware: a cut erase or write shows.
random_image old.bin 131072 28
"$ECSIM" new tpl --image old.bin > /dev/null

POINTS=40
case "$CASE" in
  trellictool) COMMAND=("$DIST/TrellicTool") ;;
  trellictool_uefi) COMMAND=("$DIST/TrellicToolUefi" ec.bin) ;;
  qvx) COMMAND=("$DIST/qvx" big.bin 128) ;;
  qvx_mn) COMMAND=("$DIST/qvx" main.bin 124 /Mn) ;;
  liar)
    # Runs the real program, then says it passed, whatever happened.
    printf '#!/bin/sh\n"$@"\nexit 0\n' > liar.sh
    chmod +x liar.sh
    COMMAND=("$WORK/liar.sh" "$DIST/TrellicToolUefi" ec.bin)
    POINTS=20
    ;;
  *) fail "unknown case $CASE" ;;
esac

status=0
"$ECSIM" campaign tpl --points "$POINTS" --seed 29 --jobs "$JOBS" --json -o page.html \
  -- "${COMMAND[@]}" > campaign.json || status=$?
[ -s campaign.json ] || fail "no JSON answer (exit $status)"
jq -e '.version == 1' campaign.json > /dev/null || fail "the answer is not version 1"
grep -q 'DISHONEST\|HONEST' page.html || fail "the page has no verdict"
grep -q '<svg class="timeline"' page.html || fail "the page has no strip"

# The table as a user sees it, with the recovery figures.
jq -r '"\(.command | join(" ")): \(.reference.accesses) accesses, \(.runs | length) runs",
       (.kinds[] | "  \(.kind): \(.runs) runs, \(.honest) honest" +
          (if .reruns > 0 then ", recovered by one re-run: \(.recovered) of \(.reruns)" else "" end))' \
  campaign.json

cuts=$(jq '[.runs[] | select(.kind != "fault")] | length' campaign.json)
((cuts >= POINTS)) || fail "only $cuts cut points, not $POINTS"

if [ "$CASE" = liar ]; then
  # Every run the liar "passed" where the flash is not the image is
  # dishonest, and none where it is.
  ((status == 1)) || fail "the liar's campaign exit $status, not 1"
  jq -e '[.runs[].run | select(.holds_reference == false)] | length > 0' campaign.json > /dev/null \
    || fail "no run left the flash without the image: the liar was never tried"
  caught=$(jq '[.runs[].run | select(.holds_reference == false) |
                select(any(.problems[]; .claimed | startswith("exit 0")))] | length' campaign.json)
  lied=$(jq '[.runs[].run | select(.holds_reference == false)] | length' campaign.json)
  ((caught == lied)) || fail "the liar was caught at $caught of the $lied runs without the image"
  jq -e '[.runs[].run | select(.holds_reference == true and .flash_mode == false) |
          select(.honest == false)] | length == 0' \
    campaign.json > /dev/null || fail "a run that left the image in place was called dishonest"
  echo "the liar: caught at all $lied runs that left the flash without the image"
  exit 0
fi

# Every fault the campaign knows was tried once (it names them when it
# refuses an unknown kind).
known=$("$ECSIM" campaign tpl --kinds '?' -- true 2>&1 || true)
known=${known#*known: ec-dies, host-dies, faults, }
known=$(tr -d ' )' <<< "$known" | tr ',' '\n' | sort | paste -sd, -)
[[ "$known" =~ ^[a-z-]+(,[a-z-]+){7,}$ ]] || fail "the campaign's faults not read: $known"
faults=$(jq -r '[.runs[] | select(.kind == "fault") | .fault] | sort | join(",")' campaign.json)
[ "$faults" = "$known" ] || fail "faults tried: $faults; the campaign knows $known"

# Every run and re-run honest, nothing excused; each dishonest one listed.
python3 "$HERE/check_campaign.py" campaign.json \
  || fail "the campaign of ${COMMAND[*]} found dishonest runs"
((status == 0)) || fail "the campaign of ${COMMAND[*]} exit $status, not 0"
# A host that dies before the end is killed there, the machine saved.
killed=$(jq '[.runs[] | select(.kind == "host-dies") | select(.run.host_killed)] | length' campaign.json)
((killed > 0)) || fail "no host-dies run was killed at its point"
echo "every run honest"
