#!/usr/bin/env bash
# ecsim as a firmware developer's bench, end to end: a qvx flash run on a
# machine with log=on leaves a decoded log; diff says same (exit 0) and,
# against a changed image, names the range and marks the sector (exit 1);
# violations lists each one with its access, port and value (exit 1 when
# there are some); every --json answer (show, presets, diff, violations)
# carries what its text form says; reset clears the run and keeps the
# flash; report writes one page with no outside resource.
# Usage: bench_commands.sh ECSIM QVX ECPORTS
set -euo pipefail
ECSIM="$(realpath "$1")"
QVX="$(realpath "$2")"
ECPORTS="$(realpath "$3")"
E2E_NAME=ecsim-bench
source "$(dirname "$0")/../lib.sh"

random_image ec.bin 65536 7
"$ECSIM" new m --flash bf-aai-word > /dev/null
"$ECSIM" set m log=on
"$ECSIM" show m | grep -qx 'log=on' || fail "log=on not shown"

EC_PORTS=sim:m timeout 300 "$QVX" ec.bin 64 > qvx.out || fail "qvx exit status $?"
[ -s m/log.txt ] || fail "no decoded log after a flash run with log=on"
head -1 m/log.txt | grep -qx '# session 1' || fail "log does not start with its session: $(head -1 m/log.txt)"
grep -q 'EC command 0xDC EC_CMD_ENTER_FLASH' m/log.txt || fail "log lacks the flash-mode entry"
grep -q 'SPI 0xAD .*address 0x000000' m/log.txt || fail "log lacks the first program cycle"

status=0
"$ECSIM" diff m ec.bin > same.txt || status=$?
[ "$status" -eq 0 ] || fail "diff of a flashed image: exit $status: $(cat same.txt)"
grep -q '^same: ' same.txt || fail "diff does not say same: $(cat same.txt)"
grep -qx '0x000000  \.\{16\}-\{48\}' same.txt || fail "map of the same image: $(cat same.txt)"

# One byte changed in the image's third sector: one range, one X.
flipped ec.bin changed.bin 0x2345 0xFF
status=0
"$ECSIM" diff m changed.bin > changed.txt || status=$?
[ "$status" -eq 1 ] || fail "diff of a changed image: exit $status"
grep -q '^differs: 1 byte in 1 range' changed.txt || fail "diff summary: $(cat changed.txt)"
grep -qx '  0x002345-0x002345  1 of 1 byte differ' changed.txt || fail "diff range: $(cat changed.txt)"
grep -qx '0x000000  \.\.X\.\{13\}-\{48\}' changed.txt || fail "diff map: $(cat changed.txt)"
# diff --json says what the text says: same exit, ranges, map.
check_diff_json() {
  local status=0
  "$ECSIM" diff m "$@" --json > diff.json || status=$?
  python3 - diff.txt diff.json "$status" "$1" <<'PY' || fail "diff --json differs from diff: $*"
import json, re, sys
text = open(sys.argv[1]).read().splitlines()
data = json.load(open(sys.argv[2]))
assert data["version"] == 1 and data["image"] == sys.argv[4]
assert int(sys.argv[3]) == (0 if data["same"] else 1)
assert text[0].startswith("same: " if data["same"] else "differs: %d byte" % data["bytes_differ"]), text[0]
ranges = [re.match(r"  0x([0-9a-f]+)-0x([0-9a-f]+)  (\d+) of", l).groups() for l in text if l.startswith("  0x")]
assert [(int(a, 16), int(b, 16), int(n)) for a, b, n in ranges] == \
       [(r["first"], r["last"], r["differ"]) for r in data["ranges"]][:64], ranges
assert data["first_difference"] == (data["ranges"][0]["first"] if data["ranges"] else None)
rows = [l.split()[1] for l in text if re.match(r"0x[0-9a-f]{6}  ", l)]
assert "".join(rows) == data["map"], (rows, data["map"])
PY
}
for args in "changed.bin" "ec.bin" "ec.bin --at 1000"; do
  # shellcheck disable=SC2086
  "$ECSIM" diff m $args > diff.txt || true
  # shellcheck disable=SC2086
  check_diff_json $args
done
# --at: the image placed one sector further differs everywhere it lands,
# and where it reaches past the flashed part the flash is erased.
status=0
"$ECSIM" diff m ec.bin --at 1000 > moved.txt || status=$?
[ "$status" -eq 1 ] || fail "diff --at 1000: exit $status"
grep -qx '0x000000  -X\{15\}e-\{47\}' moved.txt || fail "diff --at map: $(cat moved.txt)"
status=0
"$ECSIM" diff m ec.bin --at 0xff000 > toolarge.txt 2> toolarge.err || status=$?
[ "$status" -eq 2 ] && grep -q 'at offset 0xFF000 does not fit' toolarge.err || fail "image past the flash end: exit $status $(cat toolarge.err)"

# show --json: the same keys and values as show.
"$ECSIM" show m > show.txt
"$ECSIM" show m --json > show.json
python3 - show.txt show.json <<'PY' || fail "show --json differs from show"
import json, sys
text = dict(line.rstrip("\n").split("=", 1) for line in open(sys.argv[1]))
data = json.load(open(sys.argv[2]))
assert data.pop("version") == 1
assert list(text) == list(data), (list(text), list(data))
for k, v in text.items():
    assert str(data[k]) == v, (k, v, data[k])
assert isinstance(data["accesses"], int) and data["accesses"] > 0
assert data["violations"] == 0
PY
"$ECSIM" presets > presets.txt
"$ECSIM" presets --json > presets.json
python3 - presets.txt presets.json <<'PY' || fail "presets --json differs from presets"
import json, sys
lines = [line.split() for line in open(sys.argv[1])]
answer = json.load(open(sys.argv[2]))
assert answer["version"] == 1
data = answer["presets"]
assert [p["name"] for p in data] == [l[0] for l in lines]
assert [p["jedec"] for p in data] == [" ".join(l[1:4]) for l in lines]
assert [p["size"] // 1024 for p in data] == [int(l[4]) for l in lines]
assert [p["default"] for p in data].count(True) == 1 and data[0]["default"]
assert all(p["size"] % 1024 == 0 and len(p["jedec"].split()) == 3 for p in data)
PY

# settings --json: the same keys, forms and meanings, the faults marked.
"$ECSIM" settings > settings.txt
"$ECSIM" settings --json > settings.json
python3 - settings.txt settings.json <<'PY' || fail "settings --json differs from settings"
import json, sys
lines = [line.rstrip("\n") for line in open(sys.argv[1])]
answer = json.load(open(sys.argv[2]))
assert answer["version"] == 1
data = answer["settings"]
assert [f"{s['key']}={s['form']}  {s['meaning']}" for s in data] == lines
assert all(s["fault"] == s["key"].startswith("fault.") for s in data)
assert any(s["fault"] for s in data) and not data[0]["fault"]
# What ecsim set takes: the faults, log, and the settings marked so.
assert all(s["set"] == (s["fault"] or s["meaning"].endswith("(also with ecsim set)")) for s in data)
assert {s["key"] for s in data if s["set"] and not s["fault"]} >= {"log", "ssid", "no_ec"}
assert not any(s["set"] for s in data if s["key"] in ("preset", "image", "chip_id", "status"))
PY

# ecsim set takes the settings it lists, on the saved machine: the project
# identifier is what the auxiliary pair reads from then on.
"$ECSIM" new sid > /dev/null
"$ECSIM" set sid ssid=5a17 > /dev/null || fail "set ssid=5a17 refused"
expect_show sid ssid=0x5a17
[ "$(EC_PORTS=sim:sid "$ECPORTS" W 300 0c R 301 W 300 0b R 301 | tr '\n' ' ')" = "5a 17 " ] ||
  fail "the auxiliary pair does not read 5a17 after set"
# The settings a refused key came with are not taken either; the refusal
# names every key set takes, which are the ones settings marks.
status=0
"$ECSIM" set sid ssid=1234 chip_id=1 2> refused.txt || status=$?
[ "$status" -eq 2 ] || fail "set chip_id: exit status $status"
expect_show sid ssid=0x5a17
python3 - refused.txt settings.json <<'PY' || fail "the refusal does not name the keys set takes: $(cat refused.txt)"
import json, sys
line = open(sys.argv[1]).read().strip()
assert "'chip_id' is fixed when the machine is made" in line, line
named = line.split("ecsim set takes fault.KEY (ecsim settings lists them), ")[1].split(", ")
data = json.load(open(sys.argv[2]))["settings"]
assert sorted(named) == sorted(s["key"] for s in data if s["set"] and not s["fault"]), named
PY

# Violations: two command bytes without waiting for IBF, then an access
# after power-off.
EC_PORTS=sim:m "$ECPORTS" W 66 80 W 66 81 P R 62 > /dev/null
status=0
"$ECSIM" violations m > violations.txt || status=$?
[ "$status" -eq 1 ] || fail "violations with some recorded: exit $status"
status=0
"$ECSIM" violations m --json > violations.json || status=$?
[ "$status" -eq 1 ] || fail "violations --json with some recorded: exit $status"
python3 - violations.txt violations.json <<'PY' || fail "violations --json differs from violations"
import json, sys
text = open(sys.argv[1]).read().splitlines()
data = json.load(open(sys.argv[2]))
assert data["version"] == 1
assert [v["text"] for v in data["list"]] == text[:-1], (text, data["list"])
assert text[-1].startswith("%d violation" % data["total"]) and data["kept"] == len(data["list"])
for v, line in zip(data["list"], text):
    assert line.startswith("#%d %s 0x%04X" % (v["access"], "W" if v["write"] else "R", v["port"])), line
    assert v["rule"] in line
assert all(v["session"] == 2 for v in data["list"]), data["list"]
PY
grep -qE '^#[0-9]+ W 0x0066 <- 0x81: byte written to the EC channel while IBF was set' violations.txt \
  || fail "violation of the busy write not listed: $(cat violations.txt)"
grep -qE '^#[0-9]+ R 0x0062 -> 0x[0-9A-F]{2}: port access after the machine was powered off' violations.txt \
  || fail "access after power-off not listed: $(cat violations.txt)"
n=$("$ECSIM" show m --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["violations"])')
tail -1 violations.txt | grep -qx "$n violations\?" || fail "violations total: $(tail -1 violations.txt), show says $n"
grep -q '# session 2' m/log.txt || fail "second session not logged"

"$ECSIM" report m -o report.html --image changed.bin > report.out
grep -q 'wrote report.html' report.out || fail "report: $(cat report.out)"
grep -qiE '<script|src=|href="[^#]|url\(|@import' report.html && fail "report refers to something outside the page"
grep -q 'id="flash-map"' report.html || fail "report has no flash map"
grep -q 'id="show-accesses">'"$("$ECSIM" show m | sed -n 's/^accesses=//p')"'<' report.html || fail "report: accesses differ from show"

# Names that are not UTF-8 (a machine folder, an image) save with the run
# and show in every answer as \xHH.
odd=$'n\xff'
"$ECSIM" new "$odd" --flash bf-aai-word > /dev/null
cp ec.bin $'bad\xff.bin'
EC_PORTS="sim:$odd" timeout 300 "$QVX" $'bad\xff.bin' 64 > odd.out 2>&1 || fail "qvx on a machine named $odd: exit $?: $(tail -3 odd.out)"
"$ECSIM" show "$odd" | grep -q '^accesses=[1-9]' || fail "the run on $odd was not saved"
for answer in "show" "diff:"$'bad\xff.bin' "report:--image:"$'bad\xff.bin'; do
  IFS=: read -r -a words <<< "$answer"
  status=0
  "$ECSIM" "${words[0]}" "$odd" "${words[@]:1}" --json > odd.json 2> odd.err || status=$?
  [ "$status" -le 1 ] || fail "${words[0]} --json on $odd: exit $status: $(cat odd.err)"
  python3 - odd.json "${words[0]}" <<'PY' || fail "${words[0]} --json on $odd: $(head -c 600 odd.json)"
import json, sys
raw = open(sys.argv[1], "rb").read()
data = json.loads(raw.decode("utf-8"))
if sys.argv[2] == "diff":
    assert data["image"] == "bad\\xff.bin" and data["same"], data["image"]
if sys.argv[2] == "report":
    assert data["machine"].endswith("n\\xff"), data["machine"]
    s = data["sessions"][0]
    assert s["arguments"] == ["bad\\xff.bin", "64"] and s["backend"] == "sim:n\\xff", s
PY
done

# More sessions than a machine keeps: the first and the latest stay, the
# failed last one with its stop line, and the report says how many are left
# out between.
"$ECSIM" new many > /dev/null
for _ in $(seq 1 66); do EC_PORTS=sim:many "$ECPORTS" R 62 > /dev/null; done
EC_PORTS=sim:many "$QVX" no-such.bin 64 > /dev/null 2>&1 && fail "qvx on a missing image passed"
"$ECSIM" report many --json > many.json || true
python3 - many.json "$(text qvx.image.open_fail)" <<'PY' || fail "report --json of 67 sessions: $(head -c 800 many.json)"
import json, sys
data = json.load(open(sys.argv[1]))
numbers = [s["number"] for s in data["sessions"]]
assert len(numbers) == 64 and numbers[0] == 1 and numbers[-1] == 67, numbers
assert data["sessions_not_kept"] == 3 and data["sessions"][1]["left_out_before"] == 3, data["sessions"][1]
assert data["sessions"][-1]["stop_line"] == sys.argv[2].strip(), data["sessions"][-1]
PY
"$ECSIM" report many -o many.html > /dev/null || true
grep -q '<tr class="left-out"><td colspan="10">3 sessions left out (2–4)</td></tr>' many.html ||
  fail "the report does not say which sessions are left out"

# Reset: counters and violations cleared, the flash kept, log=on kept.
"$ECSIM" reset m > reset.txt
expect_show m violations=0 accesses=0 powered_off=0 flash_mode=0 ec_data_port=0x62 log=on
"$ECSIM" violations m > violations.txt || fail "violations after reset: exit $?"
tail -1 violations.txt | grep -qx '0 violations' || fail "violations after reset: $(cat violations.txt)"
"$ECSIM" diff m ec.bin > /dev/null || fail "reset lost the flash"
echo "ok"
