#!/usr/bin/env bash
# qvx against bad input, one row per case, each on a fresh in-process
# simulated notebook (EC_PORTS=sim:DIR) whose flash starts with random data:
# the row's line must be shown, the exit status must match, the flash must
# be unchanged byte for byte, flash mode left and no protocol violated, and
# the previous QVEFW.bin kept. An empty image is no bad input to qvx: its
# run enters flash mode, identifies the flash and leaves, erasing nothing.
# Usage: qvx.sh ECSIM QVX
set -euo pipefail
ECSIM="$1"
QVX="$2"
E2E_NAME=qvx-bad-input
source "$(dirname "$0")/../lib.sh"

# Machines to copy, one per flash part, with random flash contents.
for preset in ef-dual-status 20-erase64k; do
  random_image "$preset.fill" 1048576 7
  "$ECSIM" new "$preset.machine" --flash "$preset" --image "$preset.fill" > /dev/null
done

# Inputs.
bad_files
# qvx takes an argument that starts with "/" for an option: devices by link.
ln -s /dev/null null.bin
ln -s /dev/zero zero.bin
random_image ec4.bin 4096 1
random_image ec60.bin 61440 2
random_image ec64.bin 65536 3
random_image mn100.bin 102400 4
random_image big128.bin 131072 5
printf 'the previous backup' > QVEFW.bin
cp QVEFW.bin backup.before

# preset | arguments | line shown (its key and the arguments put in; {KEY}
# stands for that slot's text) | exit status
ROWS='
ef-dual-status | empty.bin 0                 | qvx.image.file_size 0                                           | 0
ef-dual-status | empty.bin 64                | qvx.image.size_mismatch                                         | 1
ef-dual-status | dir 64                      | qvx.image.open_fail                                             | 1
ef-dual-status | null.bin 64                 | qvx.image.open_fail                                             | 1
ef-dual-status | zero.bin 64                 | qvx.image.open_fail                                             | 1
ef-dual-status | fifo 64                     | qvx.image.open_fail                                             | 1
ef-dual-status | missing.bin 64              | qvx.image.open_fail                                             | 1
ef-dual-status | /VBF dir                    | qvx.image.open_fail                                             | 1
ef-dual-status | /VBF fifo                   | qvx.image.open_fail                                             | 1
ef-dual-status | /c dir                      | qvx.image.open_fail                                             | 1
ef-dual-status | ec64.bin                    | qvx.command_line.size_lost                                      | 1
ef-dual-status | ec64.bin 60                 | qvx.image.size_mismatch                                         | 1
ef-dual-status | ec64.bin abc                | qvx.command_line.not_a_number abc {qvx.command_line.decimal}    | 1
ef-dual-status | ec64.bin 64KB               | qvx.command_line.not_a_number 64KB {qvx.command_line.decimal}   | 1
ef-dual-status | ec64.bin 64 /O zz           | qvx.command_line.not_a_number zz {qvx.command_line.hexadecimal} | 1
ef-dual-status | ec64.bin 64 /O /k           | qvx.command_line.value_missing /O                               | 1
ef-dual-status | ec64.bin 64 /O -1000        | qvx.plan.offset_negative                                        | 1
ef-dual-status | ec64.bin 64 /O 1800         | qvx.plan.offset_unaligned                                       | 1
ef-dual-status | ec64.bin 64 /O FFFFFFFFFFFF | qvx.plan.past_chip                                              | 1
ef-dual-status | ec64.bin 64 /O 100000       | qvx.plan.past_chip                                              | 1
ef-dual-status | ec64.bin 64 /O F8000        | qvx.plan.past_chip                                              | 1
ef-dual-status | big128.bin 128 /O 1000      | qvx.plan.blocks_overlap                                         | 1
ef-dual-status | mn100.bin 100 /Mn           | qvx.plan.past_image                                             | 1
ef-dual-status | mn100.bin 100 /BK           | qvx.plan.past_image                                             | 1
ef-dual-status | mn100.bin 100 /Bp           | qvx.plan.past_image                                             | 1
ef-dual-status | ec64.bin 64 /Mn             | qvx.image.mn_boot_block                                         | 1
ef-dual-status | ec64.bin 64 /BK             | qvx.plan.bk_too_large                                           | 1
ef-dual-status | big128.bin 128 /BK          | qvx.plan.bk_too_large                                           | 1
ef-dual-status | ec64.bin 64 /Bp             | qvx.plan.bp_too_large                                           | 1
ef-dual-status | ec4.bin 4 /BK /Mn           | qvx.plan.bk_and_mn                                              | 1
20-erase64k    | ec4.bin 4 /BK               | qvx.plan.whole_blocks_only                                      | 1
20-erase64k    | ec60.bin 60 /Mn             | qvx.plan.whole_blocks_only                                      | 1
20-erase64k    | ec60.bin 60 /Bp             | qvx.plan.whole_blocks_only                                      | 1
20-erase64k    | ec64.bin 64 /O 1000         | qvx.plan.whole_blocks_only                                      | 1
ef-dual-status | /S 0                        | qvx.save.too_small 0 32                                         | 1
ef-dual-status | /S -1                       | qvx.save.too_small -1 32                                        | 1
ef-dual-status | /S 16                       | qvx.save.too_small 16 32                                        | 1
ef-dual-status | /S abc                      | qvx.command_line.not_a_number abc {qvx.command_line.decimal}    | 1
ef-dual-status | /S 2048                     | qvx.save.larger_than_chip 2048 1024                             | 1
ef-dual-status | /S 99999999                 | qvx.save.too_large 99999999 2097120                             | 1
ef-dual-status | /S 99999999999999999999     | qvx.save.too_large 99999999999999999999 2097120                 | 1
ef-dual-status | /V zz 4                     | qvx.command_line.not_a_number zz {qvx.command_line.hexadecimal} | 1
'

# The lines no refused run may show: a verify or a save that passed.
VERIFY_OK="$(text qvx.flash.verify_ok)"
SAVE_OK="$(text qvx.save.ok)"
rows=0
while IFS='|' read -r preset args line expected; do
  trim preset args line expected
  [ -n "$preset" ] || continue
  rows=$((rows + 1))
  what="qvx $args ($preset)"
  # The row's line: its key, then each argument, a {KEY} taken from the file.
  read -ra words <<< "$line"
  for i in "${!words[@]}"; do
    if [[ "${words[$i]}" =~ ^\{(.+)\}$ ]]; then words[$i]="$(text "${BASH_REMATCH[1]}")"; fi
  done
  shown="$(text "${words[@]}")"
  # shellcheck disable=SC2086  # the arguments are split as typed
  refused out "$preset.machine" "$what" "$expected" "$shown" "$QVX" $args
  if grep -qF -e "$VERIFY_OK" -e "$SAVE_OK" out.txt; then fail "$what: claims success"; fi
  cmp -s QVEFW.bin backup.before || fail "$what: QVEFW.bin changed"
  [ ! -e QVEFW.tmp ] || fail "$what: QVEFW.tmp left behind"
  expect_show m flash_mode=0 violations=0
done <<< "$ROWS"
[ "$rows" -gt 0 ] || fail "the table was not read ($rows rows)"

# The refusals that come once 0xDC went out (they need the flash's
# identification) end with the state line: flash mode left, nothing changed.
STATE="$(text qvx.state.line "$(text qvx.state.left)" "$(text qvx.state.unchanged)" \
  "$(text qvx.state.safe)" | tr -d '\r\n')"
while IFS='|' read -r preset args; do
  trim preset args
  [ -n "$preset" ] || continue
  # shellcheck disable=SC2086  # the arguments are split as typed
  refused out "$preset.machine" "qvx $args ($preset)" 1 "$STATE" "$QVX" $args
  last="$(tr '\r' '\n' < out.txt | grep -v '^$' | tail -1)"
  [ "$last" = "$STATE" ] || fail "qvx $args ($preset): the state line is not the last: $last"
done <<< '
20-erase64k    | ec4.bin 4 /BK
20-erase64k    | ec60.bin 60 /Bp
ef-dual-status | ec64.bin 64 /O F8000
ef-dual-status | /S 2048
'
echo "qvx refused $rows bad inputs, every flash unchanged"
