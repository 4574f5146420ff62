#!/usr/bin/env bash
# A simulated notebook: create one, show its state, list the flash chips.
set -euo pipefail
ECSIM="$DIST/host/ecsim"
echo "\$ ecsim presets"
"$ECSIM" presets
echo
echo "\$ ecsim new notebook --ssid 1234"
"$ECSIM" new notebook --ssid 1234
echo
echo "\$ ecsim show notebook"
"$ECSIM" show notebook
echo
echo "flash.bin: $(stat -c %s notebook/flash.bin) bytes"
