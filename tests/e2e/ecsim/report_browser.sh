#!/usr/bin/env bash
# `ecsim report` seen in a real browser: a qvx flash run, then the page
# rendered by headless Chromium. The screenshot must show the flash map
# (the colour of erased-and-programmed sectors on as many pixels as the
# flashed sectors take, the mark of the differing sector), and the numbers
# on the rendered page must be those of `ecsim show --json`.
# Usage: report_browser.sh ECSIM QVX
set -euo pipefail
ECSIM="$(realpath "$1")"
QVX="$(realpath "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
E2E_NAME=ecsim-report
source "$HERE/../lib.sh"

BROWSER=""
for b in chromium-headless-shell chromium; do
  if command -v "$b" > /dev/null; then BROWSER="$b"; break; fi
done
if [ -z "$BROWSER" ]; then
  echo "no headless browser (./run setup installs chromium-headless-shell)"
  exit 77
fi
# As root and offline: no sandbox, nothing fetched, a profile of its own.
browse() {
  timeout 120 "$BROWSER" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$WORK/profile-$1" "${@:2}"
}

random_image ec.bin 65536 11
flipped ec.bin changed.bin 0x5000 1
"$ECSIM" new m > /dev/null
EC_PORTS=sim:m timeout 300 "$QVX" ec.bin 64 > qvx.out || fail "qvx exit status $?"
"$ECSIM" report m -o report.html --image changed.bin > /dev/null
"$ECSIM" show m --json > show.json

browse shot --screenshot="$WORK/shot.png" --window-size=1000,900 "file://$WORK/report.html" \
  > browser.out 2>&1 || fail "$BROWSER: $(tail -3 browser.out)"
[ -s shot.png ] || fail "no screenshot: $(tail -3 browser.out)"
# 16 flashed sectors of 14x14 pixels (less the borders of the one marked
# as differing) in the erased-and-programmed colour, and the black mark.
python3 "$HERE/png_check.py" shot.png 2e7d32=2500 000000=40 d6d6d6=40000 || fail "flash map not visible"

browse dom --dump-dom "file://$WORK/report.html" > dom.html 2> browser.err || fail "$BROWSER --dump-dom failed"
python3 - show.json dom.html <<'PY' || fail "the rendered page does not match show --json"
import html, json, re, sys
show = json.load(open(sys.argv[1]))
dom = open(sys.argv[2]).read()
cells = {m.group(1): html.unescape(m.group(2))
         for m in re.finditer(r'<td class="n" id="show-([a-z_0-9]+)">([^<]*)</td>', dom)}
assert list(cells) == list(show), (list(cells), list(show))
for key, value in show.items():
    assert cells[key] == str(value), (key, cells[key], value)
counts = re.search(r'<table id="sector-counts">.*?</tr><tr>(.*?)</tr>', dom, re.S).group(1)
numbers = [int(n) for n in re.findall(r'>(\d+)<', counts)]
assert numbers == [240, 0, 16, 0, 0, 1], numbers
phases = re.findall(r'<tr><td><span class="sw"[^>]*></span></td><td>([^<]+)</td>'
                    r'<td class="n">(\d+)</td><td class="n">(\d+)</td><td class="n">(\d+)</td>', dom)
names = [p[0] for p in phases]
assert "erase" in names and "program" in names and "read" in names, names
assert sum(int(p[3]) for p in phases) == show["accesses"], (phases, show["accesses"])
print("page matches show --json:", len(cells), "values,", len(phases), "phases")
PY
echo "ok ($BROWSER)"
