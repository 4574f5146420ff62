#!/usr/bin/env bash
# ./run fuzz [SECONDS]: builds the libFuzzer targets of fuzz/ (preset `fuzz`,
# clang with AddressSanitizer and UndefinedBehaviorSanitizer) and runs each
# for SECONDS (default 180), starting from its seeds in fuzz/corpus/NAME/.
# New inputs collect in build/fuzz/corpus/NAME/. A crash, sanitizer report,
# leak or an input that runs a minute (a hang; generous, as the machine may
# be loaded) fails the run; the input that did it is kept in
# build/fuzz/findings/ and the end of the target's log is shown.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

# --build-only: build the targets and stop (./run test builds them with
# the other trees, so that its smoke test only runs them).
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
seconds="${1:-180}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: ./run fuzz [SECONDS]  (seconds per target, default 180)" >&2
  exit 2
fi
for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || {
    echo "fuzz: $tool is missing (package clang-14; ./run setup installs it)" >&2
    exit 1
  }
done

if [ ! -f build/fuzz/CMakeCache.txt ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake --preset fuzz "${launcher[@]}" >/dev/null
fi
cmake --build build/fuzz -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
((build_only)) && exit 0

status=0
mkdir -p build/fuzz/findings
for target in build/fuzz/fuzz/*_fuzz; do
  name="$(basename "$target")"
  corpus="build/fuzz/corpus/$name"
  log="build/fuzz/$name.log"
  mkdir -p "$corpus"
  printf '[fuzz] %s for %s s\n' "$name" "$seconds" >&2
  if ! "$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
      -artifact_prefix="build/fuzz/findings/$name-" -print_final_stats=1 \
      "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    printf '[fuzz] %s FOUND A FAULT; its log ends:\n' "$name" >&2
    tail -n 40 "$log" >&2
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$log" | sed "s/^/[fuzz] $name: /" >&2 || true
  fi
done
exit "$status"
