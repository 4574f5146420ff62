#!/usr/bin/env bash
# A clean Debian root to install the project's package into: the smallest
# Debian (mmdebstrap's minbase, from the mirror the host's apt uses) made
# once and kept in a cache folder outside the build tree:
#   ${EC_CLEAN_ROOT_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/ec-flash-tools/clean-root}
# A run sees the root through an overlay of its own, in a mount namespace
# that ends with it: what it installs is gone afterwards and the kept root
# stays clean.
#
#   clean_root.sh ensure               make the root unless a complete one is there
#   clean_root.sh run DIR -- PROGRAM   run PROGRAM (with ARGS) chrooted in the
#                                      root's overlay, DIR bound at /mnt
set -euo pipefail

SELF="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
HOME_DIR="${EC_CLEAN_ROOT_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/ec-flash-tools/clean-root}"
ROOT="$HOME_DIR/root"
SUITE=bookworm
RECIPE="1 $SUITE amd64 variant=minbase"
STAMP=.ec-clean-root-ready

say() { printf 'clean-root: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 1
}

[ "$(id -u)" -eq 0 ] || die "needs root (chroot and mounts); run it as root"

ready() { [ -f "$ROOT/$STAMP" ] && [ "$(cat "$ROOT/$STAMP")" = "$RECIPE" ] && [ -x "$ROOT/usr/bin/dpkg" ]; }

# shellcheck source=tools/debian_root.sh
. "$(dirname "$SELF")/debian_root.sh"

cmd_ensure() {
  mkdir -p "$HOME_DIR"
  exec 9>"$HOME_DIR/lock"
  flock 9
  ready && return 0
  local new="$HOME_DIR/root.new" started=$SECONDS
  say "making a clean Debian root in $ROOT (once; about 40 MB of packages)"
  trap 'rm -rf "$new"' EXIT
  make_debian_root "$SUITE" "$new" "$HOME_DIR/mmdebstrap.log" --variant=minbase
  echo "$RECIPE" >"$new/$STAMP"
  rm -rf "$ROOT"
  mv "$new" "$ROOT"
  trap - EXIT
  say "the clean root is ready ($(du -sh "$ROOT" | cut -f1), $((SECONDS - started)) s)"
}

cmd_inside() {
  local dir="$1" scratch="$2"
  shift 2
  mount --make-rprivate /
  mkdir -p "$scratch/upper" "$scratch/work" "$scratch/merged"
  mount -t overlay overlay -o "lowerdir=$ROOT,upperdir=$scratch/upper,workdir=$scratch/work" "$scratch/merged"
  mount -t proc proc "$scratch/merged/proc"
  mount --rbind /dev "$scratch/merged/dev"
  mount --bind "$dir" "$scratch/merged/mnt"
  exec chroot "$scratch/merged" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    HOME=/root LANG=C.UTF-8 "$@"
}

cmd_run() {
  local dir="$1"
  [ "${2:-}" = -- ] || die "usage: clean_root.sh run DIR -- PROGRAM [ARGS...]"
  shift 2
  ready || die "no complete clean root in $ROOT (./run setup makes it)"
  dir="$(cd "$dir" && pwd)"
  local scratch status=0
  scratch="$(mktemp -d)"
  unshare --mount --pid --fork --kill-child -- "$SELF" __inside "$dir" "$scratch" "$@" || status=$?
  rm -rf "$scratch"
  return "$status"
}

case "${1:-}" in
  ensure) cmd_ensure ;;
  run) shift; cmd_run "$@" ;;
  __inside) shift; cmd_inside "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
