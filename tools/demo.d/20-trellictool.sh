#!/usr/bin/env bash
# demo: TrellicTool, the Windows flash tool
# The Windows flash tool's host build: a notebook with another project
# identifier is refused (through `ecsim serve`, the remote port protocol),
# then the right one is flashed in-process and powered off (ShutDown=1).
source "$(dirname "$0")/common.bash"
export XDG_RUNTIME_DIR="$PWD"  # the single-instance lock of this demo

random_image ec.bin 98304 20
cat > TrellicConfig.ini <<'INI'
# Settings of the flash tool
FILE = ec.bin      # the firmware image
SSID = 0x5A17      # project identifier of the notebook
ShutDown = 1       # power off after the run
INI
say "TrellicTool reads its settings from TrellicConfig.ini in the current folder;" \
  "ec.bin is a 96 KB test image made for this demo."
step 0 cat TrellicConfig.ini

SERVER=""
trap 'if [ -n "$SERVER" ]; then kill "$SERVER" 2>/dev/null || true; fi' EXIT
echo
step 0 ecsim new other --ssid 1234
say "A notebook whose project identifier is 1234, served on a socket; TrellicTool" \
  "reaches it through EC_PORTS=unix:ec.sock."
printf '$ %s\n' "ecsim serve other --listen unix:ec.sock --once &"
ecsim serve other --listen unix:ec.sock --once > serve.out 2> serve.err &
SERVER=$!
for _ in $(seq 1 200); do grep -q '^listening on ' serve.out 2>/dev/null && break; sleep 0.05; done
grep -q '^listening on ' serve.out || { echo "demo: ecsim serve did not start: $(cat serve.err)" >&2; exit 1; }
step 2 EC_PORTS=unix:ec.sock TrellicTool
wait "$SERVER" || true
SERVER=""
say "Exit code $STATUS: TrellicTool stopped at the project check before touching the" \
  "flash; the line after \"SSID error.\" names both sides: the 0x1234 the notebook" \
  "reports, the 0x5A17 its settings expect. Every stop exits 2; on Windows the" \
  "line is red and the key press ends the program."

echo
step 0 ecsim new notebook --ssid 5a17
say "Now the notebook 5A17, in-process (EC_PORTS=sim:notebook): seconds. Over the" \
  "socket the same run takes half a minute, every port access a round trip."
step 0 EC_PORTS=sim:notebook TrellicTool
say "Exit code $STATUS: erased, programmed and verified; ShutDown=1 powered it off:"
step_sh 0 "ecsim show notebook | grep -E '^(flash_mode|powered_off|violations|accesses)='"
say "ecsim diff compares the flash with an image: exit code 0 when it holds the" \
  "image, 1 when it does not; the map has one character per 4 KB of flash."
step 0 ecsim diff notebook ec.bin
