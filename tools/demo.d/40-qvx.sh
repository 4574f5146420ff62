#!/usr/bin/env bash
# demo: qvx, the UEFI flash utility
# qvx's host build on a simulated notebook: a 64 KB image flashed block by
# block (erase, blank check, program, verify), then the flash compared.
source "$(dirname "$0")/common.bash"

random_image ec.bin 65536 40
step 0 ecsim new notebook --flash ef-dual-status
say "qvx flashes a 64 KB image (size in KB after the name). It traces its start" \
  "(Send KB Cmd 0xAD, vEnterFollowMode, ...) as its UEFI build prints it, then" \
  "draws its screen and a bar per phase; on a terminal it clears the screen and" \
  "draws at fixed rows, here each row it draws is a line of its own." \
  "vExitFollowModevReadSPIDeviceID end is two trace lines as qvx prints them, with" \
  "no line end between."
step 0 EC_PORTS=sim:notebook qvx ec.bin 64
say "Exit code $STATUS: every phase OK."
step_sh 0 "ecsim show notebook | grep -E '^(flash_mode|keyboard_enabled|violations|accesses|modelled_time_us)='"
say "keyboard_enabled=1: qvx enabled the keyboard again after its run; accesses and" \
  "modelled_time_us count the run's port accesses and the time it took."
step 0 ecsim diff notebook ec.bin
