#!/usr/bin/env bash
# demo: TrellicToolUefi, the UEFI Shell flash tool
# The UEFI flash tool's host build on a simulated notebook: a start without
# an argument, then a whole flash run ending in the power-off.
source "$(dirname "$0")/common.bash"

random_image ec.bin 98304 30
step 0 ecsim new notebook
say "TrellicToolUefi takes the image file name; without it, the usage line:"
step 2 EC_PORTS=sim:notebook TrellicToolUefi
say "Exit code $STATUS (the low byte of the EFI status returned to the shell)."
echo
step 0 EC_PORTS=sim:notebook TrellicToolUefi ec.bin
say "Exit code $STATUS: the verify passed and the notebook was shut down."
step_sh 0 "ecsim show notebook | grep -E '^(ec_channel|flash_mode|powered_off|violations|ec_outcome|modelled_time_us)='"
say "Back at 0x62/0x66 and out of flash mode, powered off, no violations; the EC's" \
  "own account of the run (done), and the run's time as a notebook would take it."
step 0 ecsim diff notebook ec.bin
