#!/usr/bin/env bash
# TrellicTool's stops on the host: no port backend, a project identifier that
# differs (nothing sent on the EC channel), settings that are not a regular
# file, each with exit code 2, a planted lock (one line, exit 1), and a
# second instance that ends at once with 1 while the first waits at its
# pause prompt (and then ends with 2). The machine runs
# in-process (EC_PORTS=sim:DIR): the wire has its own run in done_when.sh.
# Usage: stops.sh ECSIM TRELLICTOOL
set -euo pipefail
ECSIM="$1"
TOOL="$2"
E2E_NAME=trellictool-e2e
source "$(dirname "$0")/../lib.sh"

# No backend: one line naming it and why, the pause prompt, exit 2.
status=0
EC_PORTS=unix:nobody.sock "$TOOL" < /dev/null > none.out 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "no backend: exit status $status"
BACKEND_FAIL="$(text --head trellictool.lines.backend_failed)"
PROMPT="$(text trellictool.lines.pause_prompt)"
grep -qF -- "$BACKEND_FAIL" none.out && grep -q 'unix:nobody.sock' none.out || fail "no backend: $(cat none.out)"
grep -qF -- "$PROMPT" none.out || fail "no backend: no prompt: $(cat none.out)"

# SSID mismatch: nothing on the EC channel, flash untouched.
random_image ec.bin 98304 3
printf 'FILE=ec.bin\nSSID=1234\nShutDown=1\n' > TrellicConfig.ini
"$ECSIM" new d --ssid 4321 > /dev/null
cp d/flash.bin before.bin
status=0
EC_PORTS=sim:d "$TOOL" < /dev/null > ssid.out 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "SSID: exit status $status"
SSID_FAIL="$(text trellictool.lines.ssid_failed)"
# The defined line on a row of its own, then the one naming both sides,
# then the prompt.
grep -qxF -- "$SSID_FAIL" ssid.out || fail "SSID: $(cat ssid.out)"
grep -A1 -xF -- "$SSID_FAIL" ssid.out | tail -1 > named.txt
grep -qxF -- "$(text trellictool.lines.ssid_compared 0x4321 1234 0x1234 '')" named.txt ||
  fail "SSID: the identifiers are not named: $(cat ssid.out)"
tail -1 ssid.out | grep -qxF -- "$PROMPT" || fail "SSID: the prompt is not last: $(cat ssid.out)"
cmp d/flash.bin before.bin || fail "SSID: the flash changed"
expect_show d ec_channel=0x62/0x66 flash_mode=0 powered_off=0 violations=0 ec_outcome=none

# No EC at all, and an EC that died before the identifier was read: both
# read 0xFFFF, and the line says that the machine, not the setting, is
# what to look at.
NO_ANSWER="$(text --raw trellictool.lines.ssid_hint_no_answer)"
"$ECSIM" new none --set no_ec=1 > /dev/null
"$ECSIM" new dead --set fault.die_after=250 > /dev/null
for machine in none dead; do
  status=0
  EC_PORTS=sim:$machine "$TOOL" < /dev/null > $machine.out 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "SSID on $machine: exit status $status"
  grep -qxF -- "$(text trellictool.lines.ssid_compared 0xFFFF 1234 0x1234 "$NO_ANSWER")" \
    $machine.out || fail "SSID on $machine: $(cat $machine.out)"
done

# Settings that are not a regular file (a FIFO no one writes, a link to a
# device that never ends): the settings line at once, the machine free.
CONFIG_FAIL="$(text trellictool.lines.config_failed)"
for planted in fifo zero; do
  rm -f TrellicConfig.ini
  if [ "$planted" = fifo ]; then mkfifo TrellicConfig.ini; else ln -s /dev/zero TrellicConfig.ini; fi
  status=0
  EC_PORTS=sim:d timeout 20 "$TOOL" < /dev/null > planted.out 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "settings from a $planted: exit status $status: $(tail -c 400 planted.out)"
  grep -qF -- "$CONFIG_FAIL" planted.out || fail "settings from a $planted: $(tail -c 400 planted.out)"
done

# A link planted under the lock's name is no live holder: one line says
# so, exit 1, and the link stays.
rm -f "$XDG_RUNTIME_DIR/TrellicTool-MyUniqueMutex-$(id -u).lock"
ln -s "$WORK/elsewhere" "$XDG_RUNTIME_DIR/TrellicTool-MyUniqueMutex-$(id -u).lock"
status=0
EC_PORTS=sim:d timeout 10 "$TOOL" < /dev/null > planted.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a planted lock: exit status $status: $(cat planted.out)"
grep -qxF -- "$(text trellictool.lines.lock_failed "$XDG_RUNTIME_DIR/TrellicTool-MyUniqueMutex-$(id -u).lock" "it is a symbolic link")" planted.out ||
  fail "a planted lock: $(cat planted.out)"
[ -L "$XDG_RUNTIME_DIR/TrellicTool-MyUniqueMutex-$(id -u).lock" ] || fail "the planted lock was removed"
rm "$XDG_RUNTIME_DIR/TrellicTool-MyUniqueMutex-$(id -u).lock"

# Second instance: the first stops on a missing configuration and waits at
# its prompt holding the guard; the second ends at once with 1, silently.
rm -f TrellicConfig.ini
mkfifo keys
EC_PORTS=sim:d "$TOOL" < keys > first.out 2>&1 &
FIRST=$!
exec 3> keys
for _ in $(seq 1 200); do
  grep -qF -- "$PROMPT" first.out 2>/dev/null && break
  kill -0 "$FIRST" 2>/dev/null || fail "first instance ended early: $(cat first.out)"
  sleep 0.05
done
grep -qF -- "$CONFIG_FAIL" first.out ||
  fail "first instance: $(cat first.out)"
status=0
start=$(date +%s)
EC_PORTS=unix:nobody.sock timeout 10 "$TOOL" < /dev/null > second.out 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "second instance: exit status $status, expected 1: $(cat second.out)"
[ ! -s second.out ] || fail "second instance printed: $(cat second.out)"
[ $(( $(date +%s) - start )) -le 3 ] || fail "second instance did not end at once"
printf 'k' >&3
exec 3>&-
status=0
wait "$FIRST" || status=$?
[ "$status" -eq 2 ] || fail "first instance: exit status $status, expected 2"
echo "TrellicTool stops as it should"
