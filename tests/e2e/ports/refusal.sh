#!/usr/bin/env bash
# Real ports without the privilege: each host program, run as an
# unprivileged user with EC_PORTS=io or EC_PORTS=devport, stops before any
# port access with one line naming what is missing. (As root the refusal
# cannot be shown, and a test never touches this machine's real ports, so
# root runs the programs as `nobody`.)
# Usage: refusal.sh BIN_DIR
set -euo pipefail
BIN="$(realpath "$1")"
E2E_NAME=ports-refusal
ECSIM=/bin/false
source "$(dirname "$0")/../lib.sh"
chmod 755 "$WORK"
# TrellicTool's single-instance lock must be creatable by the user it runs as.
mkdir -m 1777 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv > /dev/null || fail "setpriv (util-linux) is needed to drop root"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --)
fi
head -c 65536 /dev/zero > ec.bin
printf 'FILE = ec.bin\nSSID = 5A17\nShutDown = 0\n' > TrellicConfig.ini
chmod 644 ec.bin TrellicConfig.ini


check() {
  local backend="$1" reason="$2" expect_status="$3" line_prefix="$4"
  shift 4
  local status=0
  env EC_PORTS="$backend" "${as_user[@]}" "$@" < /dev/null > out.txt 2> err.txt || status=$?
  local what="$backend $(basename "$1")"
  grep -qF -- "$line_prefix" out.txt err.txt || fail "$what: no refusal line: $(cat out.txt err.txt)"
  grep -F -- "$line_prefix" out.txt err.txt | grep -qF -- "$reason" \
    || fail "$what: the line does not say '$reason': $(cat out.txt err.txt)"
  [ "$(grep -cF -- "EC_PORTS=$backend" err.txt out.txt | awk -F: '{s += $2} END {print s}')" -eq 1 ] \
    || fail "$what: more than one line about the ports: $(cat out.txt err.txt)"
  if [ -n "$expect_status" ] && [ "$status" -ne "$expect_status" ]; then
    fail "$what: exit status $status, expected $expect_status"
  fi
  [ "$status" -ne 0 ] || [ -z "$expect_status" ] || fail "$what: exit status 0"
  echo "ok ($what): $(grep -hF -- "$line_prefix" out.txt err.txt)"
}

for backend in io devport; do
  reason="no access to the I/O ports: run it as root or with CAP_SYS_RAWIO"
  check "$backend" "$reason" 74 "qvx: EC_PORTS=$backend" "$BIN/qvx" ec.bin 64
  check "$backend" "$reason" 74 "TrellicToolUefi: EC_PORTS=$backend" "$BIN/TrellicToolUefi" ec.bin
  # TrellicTool ends its stops its own way; its line names the backend.
  check "$backend" "$reason" "" "Init Fail" "$BIN/TrellicTool"
done
