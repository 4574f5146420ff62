#!/usr/bin/env bash
# The Windows flash tool's host build on a simulated notebook served by
# `ecsim serve`: a machine with another project identifier is refused, then
# the right one is flashed and powered off (ShutDown=1).
set -euo pipefail
ECSIM="$DIST/host/ecsim"
TOOL="$DIST/host/TrellicTool"
export XDG_RUNTIME_DIR="$PWD"  # the single-instance lock of this demo

python3 -c 'import random, sys; r = random.Random(20); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(98304)))' > ec.bin
cat > TrellicConfig.ini <<'INI'
# Settings of the flash tool
FILE = ec.bin      # the firmware image
SSID = 0x5A17      # project identifier of the notebook
ShutDown = 1       # power off after the run
INI
echo "\$ cat TrellicConfig.ini"
cat TrellicConfig.ini

SERVER=""
trap 'if [ -n "$SERVER" ]; then kill "$SERVER" 2>/dev/null || true; fi' EXIT
serve() {
  rm -f serve.out
  "$ECSIM" serve "$1" --listen unix:ec.sock --once > serve.out 2> serve.err &
  SERVER=$!
  for _ in $(seq 1 200); do grep -q '^listening on ' serve.out 2>/dev/null && return; sleep 0.05; done
  echo "ecsim serve did not start" >&2
  exit 1
}
finish_serve() {
  wait "$SERVER" || true
  SERVER=""
}

"$ECSIM" new other --ssid 1234 > /dev/null
echo
echo "\$ EC_PORTS=unix:ec.sock TrellicTool    # a notebook whose project identifier is 1234"
serve other
status=0; EC_PORTS=unix:ec.sock "$TOOL" < /dev/null || status=$?
finish_serve
echo "(exit code $status)"

"$ECSIM" new notebook --ssid 5a17 --set ibf_reads=0 --set obf_reads=0 --set access_ns=50000 > /dev/null
echo
echo "\$ EC_PORTS=unix:ec.sock TrellicTool    # the notebook 5A17 (takes a while: every port access is a socket round trip)"
serve notebook
start=$(date +%s)
status=0; EC_PORTS=unix:ec.sock "$TOOL" < /dev/null || status=$?
finish_serve
echo
echo "(exit code $status, $(( $(date +%s) - start )) s)"

echo
echo "\$ ecsim show notebook | head -7"
"$ECSIM" show notebook | head -7
if cmp -s -n 98304 notebook/flash.bin ec.bin; then
  echo "The simulated flash now holds ec.bin."
else
  echo "The simulated flash does NOT hold ec.bin." >&2
  exit 1
fi
