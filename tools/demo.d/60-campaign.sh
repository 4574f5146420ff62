#!/usr/bin/env bash
# demo: a fault campaign: does the program tell the truth wherever it is cut?
# The program run once as the reference, then cut at points over its run (the
# EC dies there, or the host program dies there) on fresh copies of the
# notebook, each run's word (exit status, run record, State line) held
# against what the copy's flash holds, and each cut run followed by one
# re-run to see whether the notebook can be flashed again.
source "$(dirname "$0")/common.bash"

random_image old.bin 98304 59
random_image ec.bin 98304 60
say "A notebook with an older firmware, the template every run starts from."
step 0 ecsim new notebook --image old.bin
step 0,1 ecsim campaign notebook --points 10 --kinds ec-dies,host-dies -o campaign.html \
  -- TrellicToolUefi ec.bin
say "Exit code $STATUS: 0 when every run told the truth, 1 when one did not." \
  "The table: runs by kind, how many told the truth, and how many notebooks one" \
  "re-run put the image back on. A dishonest line names the point (the port access" \
  "of the cut), its phase, what the run claimed and what the flash holds." \
  "campaign.html shows a strip over the run's time line," \
  "coloured at each point: green honest and recovered, amber honest but not" \
  "recovered by one re-run, red dishonest."
