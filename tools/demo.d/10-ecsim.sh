#!/usr/bin/env bash
# demo: a simulated notebook (ecsim)
# A simulated notebook: the flash chips, a new machine and its state, then
# the remote port protocol moving its EC channel.
source "$(dirname "$0")/common.bash"

say "ecsim is the simulated notebook: an EC, its Super I/O, its SPI flash chip," \
  "and a strict record of every port access the programs make."
step 0 ecsim presets
say "The flash chips a notebook can have: name, JEDEC id, size, how the part behaves."
echo
step 0 ecsim new notebook --ssid 1234
step 0 ecsim show notebook
say "Its whole state, one key=value a line: the EC channel at 0x62/0x66, not in" \
  "flash mode, no violations, no port accesses yet. notebook/flash.bin holds the flash:"
step 0 ls -l notebook

# The remote port protocol: serve the notebook on a unix socket and move its
# EC channel to 0x202/0x206 with the 17 Super I/O register writes.
if command -v ecports > /dev/null; then
  echo
  say "Programs can also reach a notebook through a socket that ecsim serve answers," \
    "one port access a line. ecports (a test helper) makes the accesses it is given:" \
    "W PORT VALUE writes, R PORT reads and prints the byte."
  printf '$ %s\n' "ecsim serve notebook --listen unix:notebook.sock --once &"
  ecsim serve notebook --listen unix:notebook.sock --once > serve.out 2>&1 &
  server=$!
  for _ in $(seq 1 200); do grep -q '^listening on ' serve.out 2>/dev/null && break; sleep 0.05; done
  relocate=""
  for rv in 07:0f 60:00 61:00 30:01 23:01 07:11 30:00 60:02 61:02 62:02 63:06 30:01 \
    07:0f 60:00 61:00 30:01 23:01; do
    relocate="$relocate W 2e ${rv%:*} W 2f ${rv#*:}"
  done
  say "The 17 Super I/O writes (index port 0x2E, data port 0x2F) that move the EC" \
    "channel to 0x202/0x206, as the flash runs do, then a read of each status port:"
  # shellcheck disable=SC2086
  step 0 EC_PORTS=unix:notebook.sock ecports $relocate R 206 R 66
  say "00 from 0x206: the EC's status port answers there now, idle (OBF and IBF" \
    "clear); ff from 0x66: nothing answers at the old port any more."
  wait "$server"
  say "ecsim serve, after its one client:"
  cat serve.out
  step_sh 0 "ecsim show notebook | grep ^ec_channel="
fi
