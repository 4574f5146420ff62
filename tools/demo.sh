#!/usr/bin/env bash
# Shows the toolset at work on simulated notebooks: runs every piece in
# tools/demo.d/ in name order, each in a scratch directory of its own.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export DIST="$ROOT/dist"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ecdemo.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
for piece in "$ROOT"/tools/demo.d/*.sh; do
  [ -e "$piece" ] || continue
  name="$(basename "$piece" .sh)"
  printf '\n==== %s ====\n' "$name"
  mkdir -p "$WORK/$name"
  (cd "$WORK/$name" && bash "$piece")
done
printf '\nDemo finished.\n'
