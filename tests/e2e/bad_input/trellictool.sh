#!/usr/bin/env bash
# TrellicTool against bad input, one row per case, each on a fresh
# in-process simulated notebook (EC_PORTS=sim:DIR) whose flash starts with
# random data: the row's line must be shown, the exit status must match, and
# the flash must be unchanged byte for byte with the machine still on.
# Usage: trellictool.sh ECSIM TRELLICTOOL
set -euo pipefail
ECSIM="$1"
TOOL="$2"
E2E_NAME=trellictool-bad-input
source "$(dirname "$0")/../lib.sh"

random_image fill.bin 1048576 11
"$ECSIM" new machine --ssid 1234 --image fill.bin > /dev/null

bad_files
random_image ec.bin 98304 1

# configuration lines (";" between them) | line shown | exit status
LOAD_FAIL="$(text trellictool.lines.image_failed)"
CONFIG_FAIL="$(text trellictool.lines.config_failed)"
SSID_FAIL="$(text trellictool.lines.ssid_failed)"
SUCCESS="$(text trellictool.run.success)"
ROWS="
FILE=empty.bin;SSID=1234;ShutDown=1     | $LOAD_FAIL | 2
FILE=dir;SSID=1234;ShutDown=1           | $LOAD_FAIL | 2
FILE=/dev/null;SSID=1234;ShutDown=1     | $LOAD_FAIL | 2
FILE=/dev/zero;SSID=1234;ShutDown=1     | $LOAD_FAIL | 2
FILE=fifo;SSID=1234;ShutDown=1          | $LOAD_FAIL | 2
FILE=missing.bin;SSID=1234;ShutDown=1   | $LOAD_FAIL | 2
SSID=1234;ShutDown=1                    | $CONFIG_FAIL | 2
FILE=ec.bin;SSID=4321;ShutDown=1        | $SSID_FAIL | 2
FILE=ec.bin;SSID=zz;ShutDown=1          | $SSID_FAIL | 2
"

rows=0
while IFS='|' read -r config line expected; do
  trim config line expected
  [ -n "$config" ] || continue
  rows=$((rows + 1))
  tr ';' '\n' <<< "$config" > TrellicConfig.ini
  what="TrellicTool with $config"
  refused both machine "$what" "$expected" "$line" "$TOOL"
  if grep -qF -- "$SUCCESS" out.txt err.txt; then fail "$what: claims success"; fi
  expect_show m flash_mode=0 powered_off=0 violations=0 ec_channel=0x62/0x66
done <<< "$ROWS"
[ "$rows" -gt 0 ] || fail "the table was not read"
echo "TrellicTool refused $rows bad inputs, every flash unchanged"
