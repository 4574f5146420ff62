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
  "a rule was broken, and the rule. TrellicToolUefi asked for the flash's" \
  "identification (0x9F), then sent its write enable (0x06) and its erase (0x20)," \
  "without first reading that the flash was idle; a working flash is idle by" \
  "then, this one never is."
step 1 ecsim diff notebook ec.bin
say "Exit code 1: the flash does not hold ec.bin. e: erased, where the image has data" \
  "(nothing was ever programmed)."
step 0 ecsim report notebook -o report.html --image ec.bin
say "report.html is one page, no scripts, nothing fetched: the verdict first, then" \
  "where it went wrong, the sessions, the time line, the flash map and the" \
  "violations. Open it in a browser."
