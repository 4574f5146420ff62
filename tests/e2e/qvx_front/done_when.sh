#!/usr/bin/env bash
# The qvx front end's finish line, through the real programs on the
# in-process simulated notebook (EC_PORTS=sim:DIR; qvx's served run is in
# qvx_flash): `qvx /S 64` writes QVEFW.bin equal to the first 64 KB of the
# simulated flash, and `qvx /VB <text>` returns 0 for a newer text and 1 for
# one that is not newer (the running version is 04A); then the usage without
# arguments, a failed write of the save file, a size beyond the piece
# counter, a wrong acknowledgement and links planted under the temporary
# file's name.
# Usage: done_when.sh ECSIM QVX
set -euo pipefail
ECSIM="$1"
QVX="$2"
E2E_NAME=qvx-front-e2e
source "$(dirname "$0")/../lib.sh"

# Runs qvx with the given arguments on machine d; leaves its exit value in
# $status and its output in qvx.out. No run may break the protocol (the
# machine counts violations across runs).
run_qvx() {
  status=0
  EC_PORTS=sim:d "$QVX" "$@" > qvx.out 2> qvx.err || status=$?
  expect_show d violations=0
}

# shows FILE KEY [ARG...]: FILE holds KEY's text as piped output shows it,
# line ends and all (one "\n" for each "\n\r").
shows() {
  local want
  want="$(text "${@:2}")"
  want="${want//$'\n\r'/$'\n'}"
  [[ "$(< "$1")" == *"$want"* ]]
}
SAVE_OK="$(text qvx.save.ok)"

random_image start.bin 131072 7
"$ECSIM" new d --image start.bin > /dev/null
printf 'stale contents that must go' > QVEFW.bin

run_qvx /S 64
[ "$status" -eq 0 ] || fail "qvx /S 64 returned $status: $(tail -c 2000 qvx.out) $(cat qvx.err)"
grep -qF -- "$SAVE_OK" qvx.out || fail "no '$SAVE_OK': $(tail -c 2000 qvx.out)"
[ "$(stat -c %s QVEFW.bin)" -eq 65536 ] || fail "QVEFW.bin is $(stat -c %s QVEFW.bin) bytes, not 65536"
cmp -n 65536 QVEFW.bin d/flash.bin || fail "QVEFW.bin differs from the simulated flash"
cmp -n 65536 QVEFW.bin start.bin || fail "QVEFW.bin differs from the flash contents at start"
"$ECSIM" show d > show.txt
grep -qx 'flash_mode=0' show.txt || fail "still in flash mode: $(cat show.txt)"

run_qvx /VB 04B
[ "$status" -eq 0 ] || fail "qvx /VB 04B returned $status (04B is newer than 04A): $(cat qvx.out)"
shows qvx.out qvx.version.newer || fail "/VB 04B: no 'newer' line"
run_qvx /VB 04A
[ "$status" -eq 1 ] || fail "qvx /VB 04A returned $status (04A is not newer than 04A): $(cat qvx.out)"
shows qvx.out qvx.version.not_newer || fail "/VB 04A: no 'NOT newer' line"

# Without arguments: the usage, exit 0, and no port backend is needed.
status=0
env -u EC_PORTS "$QVX" > usage.out 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "qvx without arguments returned $status: $(cat usage.out)"
grep -qF -- "$(text qvx.banner.title "$(text qvx.banner.version)")" usage.out || fail "no banner: $(cat usage.out)"

# A save file that cannot be written: reported, no success line, exit 1,
# flash mode left all the same, and the previous QVEFW.bin kept as it was.
cp QVEFW.bin previous.bin
status=0
QVX_FAIL=write EC_PORTS=sim:d "$QVX" /S 64 > fail.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "failed write: qvx returned $status: $(tail -c 2000 fail.out)"
grep -qF -- "$(text qvx.save.write_failed)" fail.out || fail "failed write not reported: $(tail -c 2000 fail.out)"
if grep -qF -- "$SAVE_OK" fail.out; then fail "failed write printed '$SAVE_OK'"; fi
cmp -s QVEFW.bin previous.bin || fail "the failed save changed the previous QVEFW.bin"
[ ! -e QVEFW.tmp ] || fail "the failed save left QVEFW.tmp behind"
"$ECSIM" show d > show.txt
grep -qx 'flash_mode=0' show.txt || fail "failed write left flash mode on: $(cat show.txt)"

# A size beyond the 16-bit piece counter is refused before flash mode.
cp QVEFW.bin before.bin
status=0
EC_PORTS=sim:d "$QVX" /S 2097121 > big.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "/S 2097121 returned $status"
grep -qF -- "$(text qvx.save.too_large 2097121 2097120)" big.out || fail "/S 2097121 not refused: $(cat big.out)"
cmp -s QVEFW.bin before.bin || fail "/S 2097121 touched QVEFW.bin"

# A stray byte before the acknowledgement of flash mode: the bytes read
# after it would be the flash shifted by one. Nothing is saved, the
# previous QVEFW.bin stays, exit 1.
cp QVEFW.bin before.bin
"$ECSIM" set d fault.ack_noise=1
status=0
EC_PORTS=sim:d "$QVX" /S 64 > noise.out 2>&1 || status=$?
"$ECSIM" set d fault.clear=1
[ "$status" -eq 1 ] || fail "stray byte before the acknowledgement: qvx returned $status"
grep -qF -- "$(text qvx.entry.ack_fail)" noise.out || fail "no ACK failure line: $(tail -c 2000 noise.out)"
grep -qF -- "$(text qvx.save.wrong_ack 0xa5 0x33)" noise.out || fail "no line for the wrong acknowledgement: $(tail -c 2000 noise.out)"
if grep -qF -- "$SAVE_OK" noise.out; then fail "the save after a wrong acknowledgement printed '$SAVE_OK'"; fi
cmp -s QVEFW.bin before.bin || fail "the save after a wrong acknowledgement replaced QVEFW.bin"
[ ! -e QVEFW.tmp ] || fail "the save after a wrong acknowledgement left QVEFW.tmp behind"
expect_show d flash_mode=0 violations=0

# Something planted under the temporary file's name (a link to a victim,
# one that leads nowhere, a hard link) is never written through: refused
# with one line, exit 1, the victim and QVEFW.bin as they were.
for plant in link dangling hard; do
  printf 'victim' > victim.txt
  case "$plant" in
    link) ln -s victim.txt QVEFW.tmp ;;
    dangling) ln -s nowhere.txt QVEFW.tmp ;;
    hard) ln victim.txt QVEFW.tmp ;;
  esac
  run_qvx /S 32
  [ "$status" -eq 1 ] || fail "$plant under QVEFW.tmp: qvx returned $status"
  grep -qF -- "$(text qvx.save.temp_exists)" qvx.out || fail "$plant under QVEFW.tmp: no line: $(tail -c 2000 qvx.out)"
  [ "$(cat victim.txt)" = victim ] || fail "$plant under QVEFW.tmp: the victim was written"
  [ ! -e nowhere.txt ] || fail "$plant under QVEFW.tmp: the link's target was created"
  cmp -s QVEFW.bin before.bin || fail "$plant under QVEFW.tmp: QVEFW.bin changed"
  rm -f QVEFW.tmp victim.txt
done

# A save file that cannot be opened, a checksum file that cannot be opened:
# each says so and exits with 1, as a run that did not do its job.
status=0
QVX_FAIL=open:QVEFW.tmp EC_PORTS=sim:d "$QVX" /S 64 > nosave.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "unopened save file: qvx returned $status: $(cat nosave.out)"
grep -qF -- "$(text qvx.save.open_fail)" nosave.out || fail "unopened save file not reported: $(cat nosave.out)"
status=0
EC_PORTS=sim:d "$QVX" /c absent.bin > nosum.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "/c of a missing file returned $status: $(cat nosum.out)"
grep -qF -- "$(text qvx.image.open_fail)" nosum.out || fail "/c of a missing file not reported: $(cat nosum.out)"
echo "PASS"
