#!/usr/bin/env bash
# The README's walkthrough, run as written: the block after the
# "<!-- walkthrough -->" mark, line by line, with dist/host/ standing for the
# programs under test, the socket in the scratch directory, and `./run
# build` left out (the programs are built already). The walkthrough must
# show the diff ("same:") and leave the report page and the decoded log.
# Usage: walkthrough.sh README BIN_DIR
set -euo pipefail
README="$(realpath "$1")"
BIN="$(realpath "$2")"
E2E_NAME=readme
source "$(dirname "$0")/../lib.sh"

python3 - "$README" "$BIN" "$WORK" > walkthrough.sh <<'PY'
import sys
readme, bin_dir, work = sys.argv[1:]
lines = open(readme).read().split("\n")
start = lines.index("<!-- walkthrough -->")
assert lines[start + 1] == "```", "the walkthrough mark is not followed by a code block"
block = lines[start + 2:lines.index("```", start + 2)]
print("set -euo pipefail")
for line in block:
    if line.startswith("./run build"):
        continue
    print(line.replace("dist/host/", bin_dir + "/").replace("/tmp/ec.sock", work + "/ec.sock"))
PY
grep -q 'qvx ec.bin 64' walkthrough.sh || fail "walkthrough lost its flash step: $(cat walkthrough.sh)"
timeout 900 bash walkthrough.sh > out.txt 2> err.txt || fail "walkthrough failed: $(tail -5 out.txt err.txt)"
grep -q '^same: the flash holds ec.bin' out.txt || fail "walkthrough did not show the diff: $(head -20 out.txt)"
grep -q '^0x000000  \.' out.txt || fail "walkthrough did not show the map"
grep -q 'id="flash-map"' report.html || fail "walkthrough left no report"
grep -qx 'violations=0' out.txt || fail "walkthrough's show: $(grep violations out.txt)"
grep -q '^# session 1' out.txt || fail "walkthrough showed no log"
grep -q 'QVEFW.bin holds the image$' out.txt || fail "the saved flash differs from the image"
echo ok
