#!/usr/bin/env bash
# Shows the toolset at work on simulated notebooks: runs every piece in
# tools/demo.d/ in name order, each in a folder of its own under demo/ in
# the checkout (ignored by git; kept afterwards, for the next commands the
# demo ends with, and beside dist/, which every build removes). DIST names
# another dist/ folder and DEMO_DIR another demo folder (the tests run the
# demo on their build tree, in a folder of their own).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIST="${DIST:-$ROOT/dist}"
[ -x "$DIST/host/ecsim" ] || { echo "demo: no $DIST/host/ecsim; ./run build makes it" >&2; exit 1; }
DIST="$(cd "$DIST" && pwd)"  # the parts run in folders of their own
export DIST
OUT="${DEMO_DIR:-$ROOT/demo}"
# The folder is cleared at each demo, so only one the demo made: a folder
# that holds anything else is left alone.
MARK=".made-by-the-demo"
if [ -e "$OUT" ] && [ ! -e "$OUT/$MARK" ] && [ -n "$(ls -A "$OUT" 2>/dev/null || echo x)" ]; then
  echo "demo: $OUT holds files the demo did not make; move them away or set DEMO_DIR" >&2
  exit 1
fi
rm -rf "$OUT"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
: > "$OUT/$MARK"

# shorter FILE: FILE relative to the current folder when it lies below it.
shorter() {
  case "$1" in
    "$PWD"/*) echo "${1#"$PWD"/}" ;;
    *) echo "$1" ;;
  esac
}

pieces=()
for piece in "$ROOT"/tools/demo.d/*.sh; do
  [ -e "$piece" ] && pieces+=("$piece")
done
cat <<'INTRO'
# The three flash programs at work on simulated notebooks. Lines starting with
# "$ " are the commands the demo runs, lines starting with "# " its notes, and
# every other line is the output of a program, as the program prints it.
INTRO
n=0
for piece in "${pieces[@]}"; do
  n=$((n + 1))
  name="$(basename "$piece" .sh)"
  title="$(sed -n 's/^# demo: //p' "$piece" | head -1)"
  printf '\n==== %d of %d: %s ====\n' "$n" "${#pieces[@]}" "${title:-$name}"
  mkdir -p "$OUT/$name"
  (cd "$OUT/$name" && bash "$piece") || { echo "demo: the part \"${title:-$name}\" failed" >&2; exit 1; }
done

out="$(shorter "$OUT")"
ecsim="$(shorter "$DIST/host/ecsim")"
printf '\n==== Next ====\n'
cat <<EOF
# Demo finished. Its notebooks, images and pages are kept in $out/, a folder for each part.
# The planted fault's report: open $out/50-planted-fault/report.html in a browser.
# Next, try:
#   ./run test
#       the whole test suite: unit, end-to-end, wine and QEMU
#   $ecsim report $out/40-qvx/notebook -o qvx.html --image $out/40-qvx/ec.bin
#       the page of the qvx run that passed, to set beside the failed one
#   $ecsim violations $out/50-planted-fault/notebook
#   $ecsim show $out/50-planted-fault/notebook
#       the faulty notebook's violations and state (ecsim settings: every fault)
#   the README's walkthrough: a notebook of your own, flashed in-process and
#       through ecsim serve
EOF
