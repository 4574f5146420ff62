#!/usr/bin/env bash
# demo: a planted fault: what went wrong, and where
# A run that goes wrong on purpose: a notebook whose flash never stops being
# busy. The program stops, and ecsim shows what went wrong: the violations
# the run committed, the flash against the image, and the report page.
source "$(dirname "$0")/common.bash"

random_image ec.bin 98304 50
say "A notebook with a planted fault: fault.stuck_busy=1, the flash's busy bit never" \
  "clears (ecsim settings lists every fault)."
step 0 ecsim new notebook --set fault.stuck_busy=1
step 18 EC_PORTS=sim:notebook TrellicToolUefi ec.bin
say "Exit code $STATUS (EFI_TIMEOUT): the first sector's erase never finished, so the" \
  "program gave up and said where. The simulator also saw the run break its rules:"
step 0,1 ecsim violations notebook
say "Each line: the port access (its number in the run, port, value read) at which" \
  "a rule was broken, and the rule. All three are the run's first SPI commands," \
  "none is its way out: the identification (0x9F, read before flash mode through" \
  "the Super I/O, port 0x2F, to refuse a part smaller than 96 KB), then the first" \
  "sector's write enable (0x06) and erase (0x20). The tools read the flash's status" \
  "only after an erase or a program, as their protocol has it, so nothing told them" \
  "this flash was busy from the start; a working flash is idle by then, and a busy" \
  "one takes no command but a status read."
step_sh 0 "ecsim show notebook | grep -E '^(flash_mode|ec_channel|violations)='"
say "After the 10 s the run left flash mode as every run does: 01 05 FC (FOLLOW_ENABLE," \
  "FOLLOW_DISABLE, EC_CMD_EXIT_FLASH) and 200 ms. Those are EC commands with no SPI" \
  "opcode, so the way out adds no violation: flash mode is off, the channel is back."
step 1 ecsim diff notebook ec.bin
say "Exit code 1: the flash does not hold ec.bin. e: erased, where the image has data" \
  "(nothing was ever programmed)."
step 0 ecsim report notebook -o report.html --image ec.bin
say "report.html is one page, no scripts, nothing fetched: the verdict first, then" \
  "where it went wrong, the sessions, the time line, the flash map and the" \
  "violations. Open it in a browser."
