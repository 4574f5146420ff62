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

# The remote port protocol: serve the notebook on a unix socket and move its
# EC channel to 0x202/0x206 with the 17 Super I/O register writes.
ECPORTS="$DIST/test/ecports"
if [ -x "$ECPORTS" ]; then
  echo
  echo "\$ ecsim serve notebook --listen unix:notebook.sock --once &"
  "$ECSIM" serve notebook --listen unix:notebook.sock --once &
  server=$!
  for _ in $(seq 1 100); do [ -S notebook.sock ] && break; sleep 0.05; done
  seq=""
  for rv in 07:0f 60:00 61:00 30:01 23:01 07:11 30:00 60:02 61:02 62:02 63:06 30:01 \
            07:0f 60:00 61:00 30:01 23:01; do
    seq="$seq W 2e ${rv%:*} W 2f ${rv#*:}"
  done
  echo "\$ EC_PORTS=unix:notebook.sock ecports <17 relocation writes> R 206 R 66"
  # shellcheck disable=SC2086
  EC_PORTS=unix:notebook.sock "$ECPORTS" $seq R 206 R 66 | paste -sd' ' | sed 's/^/status at 0x206, 0x66: /'
  wait "$server"
  echo "\$ ecsim show notebook | grep ec_channel="
  "$ECSIM" show notebook | grep '^ec_channel='
fi
