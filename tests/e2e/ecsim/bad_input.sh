#!/usr/bin/env bash
# Bad input to ecsim: each case exits non-zero with exactly one line on
# stderr that says what is wrong, and leaves no half-made machine behind.
# Usage: bad_input.sh ECSIM
set -euo pipefail
ECSIM="$(realpath "$1")"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ecsim-bad.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
failures=0

# expect_error WHAT PATTERN -- ARGS...
expect_error() {
  local what="$1" pattern="$2"
  shift 3
  local status=0
  timeout 20 "$ECSIM" "$@" > out.txt 2> err.txt || status=$?
  local lines
  lines=$(wc -l < err.txt)
  if [ "$status" -eq 0 ]; then
    echo "FAIL ($what): exit status 0" >&2; failures=$((failures + 1))
  elif [ "$status" -ge 124 ]; then
    echo "FAIL ($what): exit status $status (timeout or crash)" >&2; failures=$((failures + 1))
  elif [ "$lines" -ne 1 ]; then
    echo "FAIL ($what): $lines lines on stderr:" >&2; cat err.txt >&2; failures=$((failures + 1))
  elif ! grep -qiE -- "$pattern" err.txt; then
    echo "FAIL ($what): stderr does not match /$pattern/: $(cat err.txt)" >&2; failures=$((failures + 1))
  else
    echo "ok ($what): $(cat err.txt)"
  fi
}

mkdir notamachine
echo hello > notamachine/readme.txt
printf 'x' > tiny.bin
mkdir unreadable.bin

expect_error "unknown preset" "preset.*nosuchchip" -- new m1 --flash nosuchchip
[ ! -e m1 ] || { echo "FAIL: m1 created despite the bad preset" >&2; failures=$((failures + 1)); }
expect_error "missing image" "missing\.bin" -- new m2 --image missing.bin
[ ! -e m2 ] || { echo "FAIL: m2 created despite the missing image" >&2; failures=$((failures + 1)); }
expect_error "image is a directory" "unreadable\.bin" -- new m3 --image unreadable.bin
expect_error "not a machine (show)" "notamachine" -- show notamachine
expect_error "no such dir (show)" "nowhere" -- show nowhere
expect_error "not a machine (serve)" "notamachine" -- serve notamachine --listen unix:s.sock
expect_error "bad ssid" "ssid" -- new m4 --ssid 12345
expect_error "bad sio" "super i/o|sio" -- new m5 --sio 3f
expect_error "existing machine" "exists|already" -- new notamachine
expect_error "bad listen address" "listen|address" -- serve notamachine --listen ftp:x
expect_error "unknown command" "frobnicate" -- frobnicate
expect_error "no command" "command" --

"$ECSIM" new good > /dev/null
# Numbers the model holds only up to a bound: refused, never cut down.
expect_error "ack noise beyond 30" "fault.ack_noise must be at most 30, not '31'" -- set good fault.ack_noise=31
expect_error "ibf reads beyond 255" "ibf_reads must be at most 255, not '256'" -- new m6 --set ibf_reads=256
[ ! -e m6 ] || { echo "FAIL: m6 created despite the refused setting" >&2; failures=$((failures + 1)); }
"$ECSIM" show good | grep -q 'ack_noise' &&
  { echo "FAIL: the refused ack noise was set" >&2; failures=$((failures + 1)); }
expect_error "listen on sim:" "unix:PATH or tcp:HOST:PORT" -- serve good --listen sim:good
# A campaign that cannot start: one line, exit 2, before any run.
expect_error "campaign: not a machine" "notamachine" -- campaign notamachine -- /bin/true
expect_error "campaign: unknown kind" "unknown kind 'power-cut'" -- campaign good --kinds ec-dies,power-cut -- /bin/true
expect_error "campaign: no program" "PROGRAM" -- campaign good
expect_error "campaign: a reference that fails" "reference run did not pass \\(exit 1\\)" -- campaign good -- /bin/false
expect_error "non-loopback listen" "loopback" -- serve good --listen tcp:0.0.0.0:0 --once
# An image larger than the flash names the offset it was placed at, also
# when --at was not given.
head -c 2097153 /dev/zero > big.bin
expect_error "image larger than the flash (diff)" "at offset 0x0 does not fit" -- diff good big.bin
# A flag that is neither on nor off: the message lists exactly what the
# parser takes, and each listed value is taken.
expect_error "bad log value" "log must be one of 1, on, true, yes or 0, off, false, no; not 'maybe'" -- \
  set good log=maybe
for value in 1 on true yes 0 off false no; do
  "$ECSIM" set good "log=$value" > /dev/null 2>&1 ||
    { echo "FAIL: log=$value is listed but refused" >&2; failures=$((failures + 1)); }
done

# What is not a regular file is never read for an image: a device that
# never ends, a FIFO nobody writes.
mkfifo fifo.bin
expect_error "new --image /dev/zero" "/dev/zero.*not a regular file" -- new m6 --image /dev/zero
[ ! -e m6 ] || { echo "FAIL: m6 created from /dev/zero" >&2; failures=$((failures + 1)); }
expect_error "diff /dev/zero" "/dev/zero.*not a regular file" -- diff good /dev/zero
expect_error "diff a fifo" "fifo\.bin.*not a regular file" -- diff good fifo.bin
expect_error "report --image /dev/zero" "/dev/zero.*not a regular file" -- \
  report good -o zero.html --image /dev/zero

# A report that cannot be written whole is never "wrote": /dev/full is a
# full disk (and stays the device it is), a file-size limit one for a
# regular file, which keeps its old contents, with no temporary file left.
expect_error "report to /dev/full" "/dev/full.*no space" -- report good -o /dev/full
ln -s nowhere/r.html dangling.html
expect_error "report through a dangling link" "dangling\.html.*link to 'nowhere/r\.html', which does not exist" -- \
  report good -o dangling.html
[ -c /dev/full ] || { echo "FAIL: /dev/full is no longer a device" >&2; failures=$((failures + 1)); }
mkdir out
echo "old report" > out/r.html
status=0
( ulimit -f 4; exec "$ECSIM" report good -o out/r.html ) > out.txt 2> err.txt || status=$?
if [ "$status" -eq 0 ] || [ "$(wc -l < err.txt)" -ne 1 ] || ! grep -q "cannot write 'out/r.html'" err.txt; then
  echo "FAIL (report on a full disk): exit $status: $(cat out.txt err.txt)" >&2; failures=$((failures + 1))
elif [ "$(ls out)" != r.html ] || [ "$(cat out/r.html)" != "old report" ]; then
  echo "FAIL (report on a full disk): left $(ls out): $(head -c 100 out/r.html)" >&2
  failures=$((failures + 1))
else
  echo "ok (report on a full disk): $(cat err.txt)"
fi
# A link or a device is written through, never replaced: the page goes to
# the pipe behind /dev/stdout, and /dev/stdout stays a link.
"$ECSIM" report good -o /dev/stdout 2> err.txt | cat > through.html ||
  { echo "FAIL: report -o /dev/stdout: $(cat err.txt)" >&2; failures=$((failures + 1)); }
grep -q '^<!DOCTYPE html>' through.html && [ -L /dev/stdout ] ||
  { echo "FAIL: report -o /dev/stdout: $(head -c 100 through.html)" >&2; failures=$((failures + 1)); }

# Values that fit their types but not each other: refused whole, exit 2,
# nothing written.
"$ECSIM" new odd > /dev/null
python3 - odd/machine.json <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["state"]["ec"]["queue_count"] = 255
doc["state"]["ec"]["obf"] = 0
json.dump(doc, open(sys.argv[1], "w"))
PY
before=$(cat odd/machine.json odd/flash.bin | md5sum)
expect_error "inconsistent state (show)" "cannot be in: ec.queue_count" -- show odd
expect_error "inconsistent state (set)" "cannot be in: ec.queue_count" -- set odd fault.stale_byte=1
status=0; "$ECSIM" show odd > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "FAIL: inconsistent state: exit $status, not 2" >&2; failures=$((failures + 1)); }
[ "$(cat odd/machine.json odd/flash.bin | md5sum)" = "$before" ] ||
  { echo "FAIL: the refused machine was changed" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || { echo "FAIL: $failures case(s)" >&2; exit 1; }
echo "PASS"
