#!/usr/bin/env bash
# The 32-bit wine the tests run the shipped 32-bit TrellicTool.exe with.
#
# Debian's wine32 cannot sit in the host's dpkg beside wine64 without taking
# over the host's `wine` (it then picks the 32-bit loader for the 64-bit
# tests), so it lives in a root of its own, made once with mmdebstrap
# (amd64 and i386 inside that root only) from the Debian mirror the host's
# apt uses, and kept in a cache folder outside the build tree:
#   ${EC_WINE32_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/ec-flash-tools/wine32}
# A run enters it in a mount and pid namespace of its own (unshare) and
# chroots; the namespaces end with the program, so nothing stays mounted or
# running. On a kernel that runs no 32-bit code, a run registers the root's
# qemu-i386-static in a binfmt_misc of its own inside a user namespace (the
# host's binfmt_misc is never touched), and says so in one line.
#
#   wine32_root.sh ensure        make the root and its wine prefix unless a
#                                complete one is there (seconds when it is)
#   wine32_root.sh check         exit 0 when the root is complete, else 1
#                                and say what is missing
#   wine32_root.sh where         print the root's folder
#   wine32_root.sh mode          print "native", or "emulated" and the line
#                                that says why
#   wine32_root.sh run [--bind DIR]... [--cwd DIR] [--] PROGRAM [ARGS...]
#                                run PROGRAM (e.g. wine) in the root: the
#                                folders named by --bind (and --cwd) at the
#                                same paths inside, EC_* and WINE* variables
#                                passed on, its exit status returned
#
# EC_WINE32_EMULATE=1 takes the emulated path even where the kernel runs
# 32-bit code (to try that path on such a machine).
set -euo pipefail

SELF="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
HOME_DIR="${EC_WINE32_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/ec-flash-tools/wine32}"
ROOT="$HOME_DIR/root"
# What the root is made of; a root made from another recipe is made anew.
SUITE=bookworm
RECIPE="1 $SUITE amd64,i386 variant=apt wine,wine32,wine64"
STAMP=.ec-wine32-ready
# The wine prefix, inside the root (kept with it).
PREFIX=/var/lib/ec-wine32/prefix
# The loader a 32-bit program starts with: whether it runs tells whether the
# kernel runs 32-bit code.
LOADER32=/lib/ld-linux.so.2
EMULATOR=/usr/bin/qemu-i386-static

say() { printf 'wine32: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 1
}

need_root() {
  [ "$(id -u)" -eq 0 ] || die "needs root (chroot and namespaces); run it as root"
}

# shellcheck source=tools/debian_root.sh
. "$(dirname "$SELF")/debian_root.sh"

# Whether the kernel runs the root's 32-bit code (unless told to emulate).
runs_32bit() {
  [ "${EC_WINE32_EMULATE:-0}" != 1 ] && chroot "$1" "$LOADER32" --version >/dev/null 2>&1
}

# Why the 32-bit code is emulated.
emulation_reason() {
  if [ "${EC_WINE32_EMULATE:-0}" = 1 ]; then
    echo "EC_WINE32_EMULATE=1"
  else
    echo "this kernel runs no 32-bit code"
  fi
}

# The one line a run through the emulator is told with.
EMULATED_LINE="the 32-bit programs run through qemu-i386-static (user-mode emulation)"

# made DIR: the root in DIR is complete and made from this recipe.
made() {
  [ -f "$1/$STAMP" ] && [ "$(head -n1 "$1/$STAMP")" = "$RECIPE" ] &&
    [ -x "$1/usr/bin/wine" ] && [ -e "$1/usr/lib/wine/wine" ] && [ -f "$1$PREFIX/system.reg" ]
}

# runnable DIR: this kernel runs its 32-bit code, or it has the emulator.
runnable() { runs_32bit "$1" || [ -x "$1$EMULATOR" ]; }

ready() { made "$1" && runnable "$1"; }

# add_emulator DIR: qemu-i386-static into the root, from its own sources.
add_emulator() {
  say "$(emulation_reason): adding qemu-i386-static to the root"
  chroot "$1" sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends qemu-user-static" \
    >>"$HOME_DIR/mmdebstrap.log" 2>&1 || die "installing qemu-user-static into the root failed"
}

cmd_where() { echo "$ROOT"; }

cmd_mode() {
  need_root
  made "$ROOT" || die "no complete 32-bit wine root in $ROOT (./run setup makes it)"
  if runs_32bit "$ROOT"; then
    echo native
  else
    echo "emulated wine32: $(emulation_reason): $EMULATED_LINE"
  fi
}

cmd_ensure() {
  need_root
  mkdir -p "$HOME_DIR"
  exec 9>"$HOME_DIR/lock"
  flock 9
  if made "$ROOT"; then
    runnable "$ROOT" || add_emulator "$ROOT"
    return 0
  fi
  local new="$HOME_DIR/root.new" started=$SECONDS
  say "making the 32-bit wine root in $ROOT (once; about 280 MB of packages)"
  trap 'rm -rf "$new"' EXIT
  make_debian_root "$SUITE" "$new" "$HOME_DIR/mmdebstrap.log" \
    --variant=apt --architectures=amd64,i386 --include=wine,wine32,wine64
  runnable "$new" || add_emulator "$new"
  local packages_s=$((SECONDS - started))
  # The prefix is made once here (about 15 s); runs then start in seconds.
  mkdir -p "$new$(dirname "$PREFIX")"
  (ROOT="$new" run_in_root -- sh -c "wine wineboot --init && wineserver -w") \
    >>"$HOME_DIR/mmdebstrap.log" 2>&1 || die "wine could not make its prefix in the root"
  [ -f "$new$PREFIX/system.reg" ] || die "wine made no prefix in the root"
  echo "$RECIPE" >"$new/$STAMP"
  rm -rf "$ROOT"
  mv "$new" "$ROOT"
  trap - EXIT
  say "the 32-bit wine root is ready ($(du -sh "$ROOT" | cut -f1), $((SECONDS - started)) s:" \
    "$packages_s s the packages, $((SECONDS - started - packages_s)) s the prefix)"
}

# The part that runs inside the new namespaces: mounts (gone with the
# namespace), the emulator's registration where needed, then the program.
cmd_inside() {
  local root="$1" emulate="$2" cwd="$3"
  shift 3
  local binds=()
  while [ "$1" != -- ]; do
    binds+=("$1")
    shift
  done
  shift
  mount --make-rprivate /
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  local dir
  for dir in "${binds[@]}"; do
    mkdir -p "$root$dir"
    mount --bind "$dir" "$root$dir"
  done
  if [ "$emulate" = 1 ]; then
    # This user namespace's own binfmt_misc; F opens the emulator now, so
    # the kernel finds it from inside the chroot too.
    mount -t binfmt_misc binfmt_misc "$root/proc/sys/fs/binfmt_misc" 2>/dev/null ||
      die "this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 and later do), so qemu-i386-static cannot be registered for this run alone"
    printf '%s' ':ec-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$root$EMULATOR"':F' \
      >"$root/proc/sys/fs/binfmt_misc/register"
  fi
  local env=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 WINEPREFIX="$PREFIX"
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=)
  local name
  while IFS= read -r name; do
    case "$name" in
      EC_WINE32_*) ;;
      EC_* | WINEDEBUG | WINEDLLOVERRIDES) env+=("$name=${!name}") ;;
    esac
  done < <(compgen -e)
  # The program is the root's last process: when it ends, the pid namespace
  # ends and takes wineserver with it.
  exec chroot "$root" /usr/bin/env -i "${env[@]}" sh -c 'cd "$1" && shift && exec "$@"' sh "$cwd" "$@"
}

# run_in_root [--bind DIR]... [--cwd DIR] -- PROGRAM...: enters ROOT.
run_in_root() {
  local binds=() cwd=/
  while (($#)); do
    case "$1" in
      --bind) binds+=("$(cd "$2" && pwd)"); shift 2 ;;
      --cwd) cwd="$(cd "$2" && pwd)"; binds+=("$cwd"); shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  (($#)) || die "run: no program given"
  local emulate=0 ns=(--mount --pid --fork --kill-child)
  if ! runs_32bit "$ROOT"; then
    emulate=1
    [ -x "$ROOT$EMULATOR" ] || die "this kernel runs no 32-bit code and the root has no $EMULATOR (run ./run setup)"
    say "$(emulation_reason): $EMULATED_LINE"
    ns=(--user --map-root-user "${ns[@]}")
  fi
  # Should whoever started the run die first (a test's time-out), the run
  # dies with it instead of going on unseen.
  exec setpriv --pdeathsig KILL unshare "${ns[@]}" -- "$SELF" __inside "$ROOT" "$emulate" "$cwd" "${binds[@]}" -- "$@"
}

cmd_check() {
  need_root
  command -v mmdebstrap >/dev/null || die "the package mmdebstrap is not installed (./run setup installs it)"
  ready "$ROOT" || die "no complete 32-bit wine root in $ROOT (./run setup makes it)"
}

cmd_run() {
  cmd_check
  # One run at a time: the runs share the prefix, and each has a wineserver
  # of its own. The lock goes with the last process of the run.
  exec 8>"$HOME_DIR/run.lock"
  flock 8
  run_in_root "$@"
}

case "${1:-}" in
  ensure) cmd_ensure ;;
  check) cmd_check ;;
  where) cmd_where ;;
  mode) cmd_mode ;;
  run) shift; cmd_run "$@" ;;
  __inside) shift; cmd_inside "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
