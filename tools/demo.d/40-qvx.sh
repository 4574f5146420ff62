#!/usr/bin/env bash
# qvx's host build on a simulated notebook: a 64 KB image flashed block by
# block (erase, blank check, program, verify), then the flash compared.
set -euo pipefail
ECSIM="$DIST/host/ecsim"
QVX="$DIST/host/qvx"

python3 -c 'import random, sys; r = random.Random(40); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(65536)))' > ec.bin
"$ECSIM" new notebook --flash ef-dual-status >/dev/null

echo "\$ EC_PORTS=sim:notebook qvx ec.bin 64"
status=0; EC_PORTS=sim:notebook "$QVX" ec.bin 64 || status=$?
echo
echo "(exit code $status)"

echo
echo "\$ ecsim show notebook"
"$ECSIM" show notebook
if [ "$status" -eq 0 ] && cmp -s -n 65536 notebook/flash.bin ec.bin; then
  echo "The simulated flash now holds ec.bin."
else
  echo "The simulated flash does NOT hold ec.bin." >&2
  exit 1
fi
