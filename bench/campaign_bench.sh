#!/usr/bin/env bash
# The time of a 200-point fault campaign of each program (dist/host builds),
# one job and every core:  bench/campaign_bench.sh [DIST] [POINTS]
# Prints one line per campaign: program, jobs, wall seconds, runs.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIST="${1:-$ROOT/dist/host}"
POINTS="${2:-200}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/campaign-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
python3 -c '
import random
for name, size, seed in (("ec.bin", 98304, 1), ("big.bin", 131072, 2), ("main.bin", 124 * 1024, 3)):
    r = random.Random(seed)
    open(name, "wb").write(bytes(r.randrange(256) for _ in range(size)))'
printf 'FILE = ec.bin\nSSID = 0x1234\nShutDown = 1\n' > TrellicConfig.ini
"$DIST/ecsim" new tpl > /dev/null
export XDG_RUNTIME_DIR="$WORK"
for jobs in 1 "$(nproc)"; do
  for program in "TrellicTool" "TrellicToolUefi ec.bin" "qvx big.bin 128" "qvx main.bin 124 /Mn"; do
    read -ra words <<< "$program"
    words[0]="$DIST/${words[0]}"
    start=$(date +%s.%N)
    "$DIST/ecsim" campaign tpl --points "$POINTS" --jobs "$jobs" --json -- "${words[@]}" > c.json || true
    end=$(date +%s.%N)
    printf '%-24s jobs %-3s %7.1f s  %s runs, %s re-runs\n' "$program" "$jobs" \
      "$(echo "$end - $start" | bc)" "$(jq '.runs | length' c.json)" \
      "$(jq '[.runs[] | select(.recovery != null)] | length' c.json)"
  done
done
