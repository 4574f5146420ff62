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

# preset | arguments | line shown | exit status
ROWS='
ef-dual-status | empty.bin 0               | File Size: 0K                                 | 0
ef-dual-status | empty.bin 64              | Paramter NOT Match with File Size             | 1
ef-dual-status | dir 64                    | File Open Fail!                               | 1
ef-dual-status | null.bin 64               | File Open Fail!                               | 1
ef-dual-status | zero.bin 64               | File Open Fail!                               | 1
ef-dual-status | fifo 64                   | File Open Fail!                               | 1
ef-dual-status | missing.bin 64            | File Open Fail!                               | 1
ef-dual-status | /VBF dir                  | File Open Fail!                               | 1
ef-dual-status | /VBF fifo                 | File Open Fail!                               | 1
ef-dual-status | /c dir                    | File Open Fail!                               | 1
ef-dual-status | ec64.bin                  | File Size Paramter Lost                       | 1
ef-dual-status | ec64.bin 60               | Paramter NOT Match with File Size             | 1
ef-dual-status | ec64.bin abc              | abc is not a decimal number                   | 1
ef-dual-status | ec64.bin 64KB             | 64KB is not a decimal number                  | 1
ef-dual-status | ec64.bin 64 /O zz         | zz is not a hexadecimal number                | 1
ef-dual-status | ec64.bin 64 /O /k         | The value of /O is missing                    | 1
ef-dual-status | ec64.bin 64 /O -1000      | Offset below zero                             | 1
ef-dual-status | ec64.bin 64 /O 1800       | not a multiple of 0x1000                      | 1
ef-dual-status | ec64.bin 64 /O FFFFFFFFFFFF | does not fit inside the flash chip          | 1
ef-dual-status | ec64.bin 64 /O 100000     | does not fit inside the flash chip            | 1
ef-dual-status | ec64.bin 64 /O F8000      | does not fit inside the flash chip            | 1
ef-dual-status | big128.bin 128 /O 1000    | erase would wipe another block              | 1
ef-dual-status | mn100.bin 100 /Mn         | read past the end of the image                | 1
ef-dual-status | mn100.bin 100 /BK         | read past the end of the image                | 1
ef-dual-status | mn100.bin 100 /Bp         | read past the end of the image                | 1
ef-dual-status | ec64.bin 64 /Mn           | multiple of 64 KB                             | 1
ef-dual-status | ec4.bin 4 /BK /Mn         | /BK and /Mn cannot be given together          | 1
20-erase64k    | ec4.bin 4 /BK             | erases only whole 64 KB blocks                | 1
20-erase64k    | ec60.bin 60 /Mn           | erases only whole 64 KB blocks                | 1
20-erase64k    | ec60.bin 60 /Bp           | erases only whole 64 KB blocks                | 1
20-erase64k    | ec64.bin 64 /O 1000       | erases only whole 64 KB blocks                | 1
ef-dual-status | /S 0                      | too small                                     | 1
ef-dual-status | /S -1                     | too small                                     | 1
ef-dual-status | /S 16                     | too small                                     | 1
ef-dual-status | /S abc                    | abc is not a decimal number                   | 1
ef-dual-status | /S 2048                   | larger than the flash chip                    | 1
ef-dual-status | /S 99999999               | too large                                     | 1
ef-dual-status | /S 99999999999999999999   | Save size 99999999999999999999 KB is too large | 1
ef-dual-status | /V zz 4                   | zz is not a hexadecimal number                | 1
'

rows=0
while IFS='|' read -r preset args line expected; do
  trim preset args line expected
  [ -n "$preset" ] || continue
  rows=$((rows + 1))
  what="qvx $args ($preset)"
  # shellcheck disable=SC2086  # the arguments are split as typed
  refused out "$preset.machine" "$what" "$expected" "$line" "$QVX" $args
  if grep -qE -- '-- (Verify|Save) OK' out.txt; then fail "$what: claims success"; fi
  cmp -s QVEFW.bin backup.before || fail "$what: QVEFW.bin changed"
  [ ! -e QVEFW.tmp ] || fail "$what: QVEFW.tmp left behind"
  expect_show m flash_mode=0 violations=0
done <<< "$ROWS"
[ "$rows" -gt 0 ] || fail "the table was not read ($rows rows)"
echo "qvx refused $rows bad inputs, every flash unchanged"
