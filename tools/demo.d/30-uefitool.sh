#!/usr/bin/env bash
# The UEFI flash tool's host build on a simulated notebook: a start without
# an argument, then a whole flash run ending in the power-off.
set -euo pipefail
ECSIM="$DIST/host/ecsim"
TOOL="$DIST/host/TrellicToolUefi"

python3 -c 'import random, sys; r = random.Random(30); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(98304)))' > ec.bin
"$ECSIM" new notebook >/dev/null

echo "\$ TrellicToolUefi"
status=0; EC_PORTS=sim:notebook "$TOOL" || status=$?
echo "(exit code $status)"

echo
echo "\$ EC_PORTS=sim:notebook TrellicToolUefi ec.bin"
status=0; EC_PORTS=sim:notebook "$TOOL" ec.bin || status=$?
echo "(exit code $status)"

echo
echo "\$ ecsim show notebook   (excerpt)"
"$ECSIM" show notebook | grep -E "^(ec_channel|flash_mode|powered_off|violations|ec_outcome|modelled_time_us)="
if cmp -s -n 98304 notebook/flash.bin ec.bin; then
  echo "The simulated flash now holds ec.bin."
else
  echo "The simulated flash does NOT hold ec.bin." >&2
  exit 1
fi
