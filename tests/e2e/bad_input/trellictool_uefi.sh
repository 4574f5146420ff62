#!/usr/bin/env bash
# TrellicToolUefi against bad input, one row per case, each on a fresh
# in-process simulated notebook (EC_PORTS=sim:DIR) whose flash starts with
# random data: the row's line must be shown, the exit status (the low byte
# of the EFI status) must match, and the flash must be unchanged byte for
# byte with the machine still on.
# Usage: trellictool_uefi.sh ECSIM TRELLICTOOLUEFI
set -euo pipefail
ECSIM="$1"
TOOL="$2"
E2E_NAME=trellictool-uefi-bad-input
source "$(dirname "$0")/../lib.sh"

random_image fill.bin 1048576 13
"$ECSIM" new machine --image fill.bin > /dev/null

bad_files

END_OF_FILE="$(text trellictool_uefi.lines.read_failed "End of File")"
DENIED="$(text trellictool_uefi.lines.read_failed "Access Denied")"
MISSING="$(text trellictool_uefi.lines.no_file missing.bin)"
USAGE="$(text trellictool_uefi.lines.usage "$TOOL")"
# arguments | line shown | exit status (EFI status & 0xFF)
ROWS="
empty.bin     | $END_OF_FILE | 31
dir           | $DENIED      | 15
/dev/null     | $DENIED      | 15
/dev/zero     | $DENIED      | 15
fifo          | $DENIED      | 15
missing.bin   | $MISSING     | 14
              | $USAGE       | 2
"

rows=0
while IFS='|' read -r args line expected; do
  trim args line expected
  [ -n "$line" ] || continue
  rows=$((rows + 1))
  # shellcheck disable=SC2086  # the arguments are split as typed
  refused both machine "TrellicToolUefi $args" "$expected" "$line" "$TOOL" $args
  expect_show m flash_mode=0 powered_off=0 violations=0 ec_channel=0x62/0x66
done <<< "$ROWS"
[ "$rows" -gt 0 ] || fail "the table was not read"
echo "TrellicToolUefi refused $rows bad inputs, every flash unchanged"
