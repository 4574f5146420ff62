#!/usr/bin/env bash
# `ecsim report` seen as a person sees it: the pages of a passing run, a
# failed verify and a run with violations, rendered by headless Chromium.
# From the screenshot's pixels: the verdict's colour, the failing sector's
# outline, the stop marker and the violation markers are drawn. From the
# rendered page's text: the verdict word, the first differing address, the
# stop line, the axis labels and the numbers agree with `show --json`,
# `diff --json`, `violations --json` and `report --json`.
# Usage: report_browser.sh ECSIM QVX ECPORTS
set -euo pipefail
ECSIM="$(realpath "$1")"
QVX="$(realpath "$2")"
ECPORTS="$(realpath "$3")"
HERE="$(cd "$(dirname "$0")" && pwd)"
E2E_NAME=ecsim-report
source "$HERE/../lib.sh"

BROWSER=""
for b in chromium-headless-shell chromium; do
  if command -v "$b" > /dev/null; then BROWSER="$b"; break; fi
done
# A missing browser fails the test: a page nobody looked at proves nothing.
[ -n "$BROWSER" ] || fail "no headless browser (package chromium-headless-shell; ./run setup installs it)"
# As root and offline: no sandbox, nothing fetched, a profile of its own.
browse() {
  timeout 120 "$BROWSER" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$WORK/profile-$1" "${@:2}"
}

# render NAME: NAME.html to NAME.png (the top of the page) and NAME.dom.
render() {
  browse "$1-shot" --screenshot="$WORK/$1.png" --window-size=1100,900 "file://$WORK/$1.html" \
    > "$1.browser.out" 2>&1 || fail "$BROWSER: $(tail -3 "$1.browser.out")"
  [ -s "$1.png" ] || fail "no screenshot of $1: $(tail -3 "$1.browser.out")"
  browse "$1-dom" --dump-dom "file://$WORK/$1.html" > "$1.dom" 2> "$1.browser.err" \
    || fail "$BROWSER --dump-dom of $1 failed"
}

# answers NAME: the JSON answers beside the page.
answers() {
  "$ECSIM" show "$1" --json > "$1.show.json"
  "$ECSIM" diff "$1" ec.bin --json > "$1.diff.json" || true
  "$ECSIM" violations "$1" --json > "$1.violations.json" || true
  "$ECSIM" report "$1" --image ec.bin --json > "$1.report.json"
}

random_image ec.bin 65536 11

# A passing run.
"$ECSIM" new pass > /dev/null
EC_PORTS=sim:pass timeout 300 "$QVX" ec.bin 64 > pass.out || fail "qvx exit status $?"
"$ECSIM" report pass -o pass.html --image ec.bin > /dev/null
answers pass
render pass

# A verify that fails: bits at 0x9123 that will not program.
"$ECSIM" new failed --set fault.stuck_program=0x9123:0xff > /dev/null
status=0
EC_PORTS=sim:failed timeout 300 "$QVX" ec.bin 64 > failed.out || status=$?
grep -q 'Verify Fail' failed.out || fail "the planted fault did not fail the verify: $(tail -3 failed.out)"
"$ECSIM" report failed -o failed.html --image ec.bin > /dev/null
answers failed
render failed

# A good flash, then a program that breaks the channel's rules.
"$ECSIM" new broken > /dev/null
EC_PORTS=sim:broken timeout 300 "$QVX" ec.bin 64 > broken.out || fail "qvx exit status $?"
EC_PORTS=sim:broken "$ECPORTS" W 66 80 W 66 81 W 66 82 > /dev/null
"$ECSIM" report broken -o broken.html --image ec.bin > /dev/null
answers broken
render broken

# The pixels. PASS green and FAIL red fill the verdict's word; the failing
# sector's magenta outline and the stop marker's violet are drawn only on
# the failed verify; the violation diamonds' orange only where there are
# violations. 2e7d32 is also the erased-and-programmed sector colour.
python3 "$HERE/png_check.py" pass.png 2e7d32=6000 || fail "pass: verdict or map not visible"
python3 "$HERE/png_check.py" pass.png c62828=0 ff00ff=0 aa00ff=0 ff6d00=0 --at-most \
  || fail "pass: marks of a failure drawn on a passing run"
python3 "$HERE/png_check.py" failed.png c62828=2500 ff00ff=150 aa00ff=60 \
  || fail "failed: verdict, failing sector or stop marker not visible"
python3 "$HERE/png_check.py" failed.png ff6d00=0 --at-most || fail "failed: violations drawn"
python3 "$HERE/png_check.py" broken.png c62828=2500 ff6d00=40 \
  || fail "broken: verdict or violation markers not visible"
python3 "$HERE/png_check.py" broken.png ff00ff=0 --at-most || fail "broken: a difference drawn"

# The page text.
python3 - "$WORK" <<'PY' || fail "a rendered page does not agree with the JSON answers"
import html, json, re, sys
from html.parser import HTMLParser
work = sys.argv[1]

class TextOf(HTMLParser):
    """The text inside the element with a given id, as a browser shows it."""
    VOID = {"br", "img", "meta", "input", "hr", "link"}
    def __init__(self, id_):
        super().__init__()
        self.id, self.depth, self.parts = id_, 0, []
    def handle_starttag(self, tag, attrs):
        if tag in self.VOID:
            return
        if self.depth or dict(attrs).get("id") == self.id:
            self.depth += 1
    def handle_endtag(self, tag):
        if self.depth and tag not in self.VOID:
            self.depth -= 1
    def handle_data(self, data):
        if self.depth:
            self.parts.append(data)

def load(name):
    dom = open(f"{work}/{name}.dom").read()
    js = {k: json.load(open(f"{work}/{name}.{k}.json")) for k in ("show", "diff", "violations", "report")}
    return dom, js

def text_of(dom, id_):
    assert f'id="{id_}"' in dom, f"no element {id_}"
    parser = TextOf(id_)
    parser.feed(dom)
    return " ".join("".join(parser.parts).split())

def ticks(dom):
    labels = [html.unescape(t) for t in re.findall(r'<text class="tick-label"[^>]*>([^<]+)</text>',
                                                    re.search(r'<svg[^>]*id="timeline-all".*?</svg>', dom, re.S).group(0))]
    scale = {"ns": 1e-3, "µs": 1, "ms": 1e3, "s": 1e6}
    values = []
    for label in labels:
        number, unit = label.split(" ")
        values.append(float(number) * scale[unit])
    return labels, values

for name, word in (("pass", "PASS"), ("failed", "FAIL"), ("broken", "FAIL")):
    dom, js = load(name)
    assert js["report"]["version"] == 1 and js["show"]["version"] == 1
    assert text_of(dom, "verdict-word") == word == js["report"]["verdict"], (name, word)
    # show --json against the summary, value by value.
    cells = {m.group(1): html.unescape(m.group(2))
             for m in re.finditer(r'<td class="n" id="show-([a-z_0-9]+)">([^<]*)</td>', dom)}
    show = {k: v for k, v in js["show"].items() if k != "version"}
    assert list(cells) == list(show), (list(cells), list(show))
    for key, value in show.items():
        assert cells[key] == str(value), (name, key, cells[key], value)
    assert js["report"]["show"] == show
    # The axis: labelled ticks in modelled time, increasing, within the run.
    labels, values = ticks(dom)
    assert len(labels) >= 4, (name, labels)
    assert values == sorted(values) and values[0] == 0, (name, labels)
    assert values[-1] <= show["modelled_time_us"], (name, labels, show["modelled_time_us"])
    # Phase names on or beside the bars; the two reads told apart.
    on_page = set(re.findall(r'<text class="(?:on-bar|beside)"[^>]*>([^<]+)</text>', dom))
    assert {"erase", "erase check", "program"} <= on_page, (name, on_page)
    # Every access falls in one phase of the report.
    assert sum(p["accesses"] for p in js["report"]["phases"]) == show["accesses"], name
    # Sessions: each listed, in order, with its command line.
    sessions = js["report"]["sessions"]
    rows = re.findall(r'<tr[^>]*><td><a href="#session-(\d+)">', dom)
    assert rows == [str(s["number"]) for s in sessions], (name, rows)
    assert sessions[0]["program"] == "qvx" and sessions[0]["arguments"] == ["ec.bin", "64"], sessions[0]
    # The flash against diff --json.
    diff = js["diff"]
    assert js["report"]["diff"]["first_difference"] == diff["first_difference"]
    if diff["same"]:
        assert "first-difference" not in dom and text_of(dom, "check-flash").endswith("holds ec.bin")
    else:
        assert text_of(dom, "first-difference") == "0x%06x" % diff["first_difference"], name
        first = re.findall(r'class="s [^"]*\bfirst\b[^"]*" title="(0x[0-9a-f]+):', dom)
        assert first == ["0x%06x" % (diff["first_difference"] // 4096 * 4096)], (name, first)
        ringed = len(re.findall(r'class="s [^"]*\bd\b', re.search(r'id="flash-map".*?</div>\n</div>', dom, re.S).group(0)))
        assert ringed == diff["map"].count("X") + diff["map"].count("e"), (name, ringed, diff["map"])
    # Violations against violations --json.
    v = js["violations"]
    assert v["total"] == show["violations"] == js["report"]["violations"]["total"]
    listed = re.findall(r'<td class="mono">(#\d+[^<]*)</td>', dom)
    assert [html.unescape(t) for t in listed] == [x["text"] for x in v["list"]][:50], (name, listed)
    diamonds = len(re.findall(r'<g class="m-violation">', re.search(r'id="timeline-all".*?</svg>', dom, re.S).group(0)))
    assert (diamonds > 0) == (v["total"] > 0), (name, diamonds)

# The failed verify: its stop line and stop marker.
dom, js = load("failed")
s = js["report"]["sessions"][0]
assert s["stop_line"] and "Verify Fail" in s["stop_line"], s
assert html.unescape(re.search(r'<b class="stop-line">([^<]+)</b>', dom).group(1)) == s["stop_line"]
assert re.search(r'<g class="m-stop">.*?<text[^>]*>stop: ', dom, re.S), "no stop marker"
# The run with violations: the channel violation touches no sector, yet it
# is on the time line of its own session.
dom, js = load("broken")
assert js["report"]["sessions"][1]["program"] == "ecports", js["report"]["sessions"][1]
assert js["report"]["sectors"]["counts"]["violation"] == 0
assert re.search(r'id="timeline-2".*?<g class="m-violation">', dom, re.S), "violation not on session 2's time line"
print("pages agree with the JSON answers")
PY
echo "ok ($BROWSER)"
