#!/usr/bin/env bash
# cmake --install and the Debian package of the host programs.
# Usage: install_test.sh SOURCE_DIR (the published host tree is
# SOURCE_DIR/build/host, as ./run build leaves it)
set -euo pipefail
SRC="$(cd "$1" && pwd)"
TREE="$SRC/build/host"
E2E_NAME=package
. "$(dirname "$0")/../e2e/lib.sh"
PROGRAMS=(qvx TrellicTool TrellicToolUefi ecsim)
[ -f "$TREE/CMakeCache.txt" ] || fail "no host tree in $TREE (./run build makes it)"

# The version line each installed program must print: the published one's.
declare -A VERSION
for p in "${PROGRAMS[@]}"; do
  VERSION[$p]="$("$SRC/dist/host/$p" --version)"
done

# Under a prefix: each program and its manual page, the programs the
# published ones.
cmake --install "$TREE" --prefix "$PWD/prefix" > install.log 2>&1 || fail "cmake --install failed: $(cat install.log)"
for p in "${PROGRAMS[@]}"; do
  [ -x "prefix/bin/$p" ] || fail "cmake --install put no prefix/bin/$p"
  [ "$(prefix/bin/$p --version)" = "${VERSION[$p]}" ] || fail "prefix/bin/$p --version: $(prefix/bin/$p --version)"
  page="prefix/share/man/man1/$p.1"
  [ -f "$page" ] || fail "cmake --install put no $page"
  upper="$(printf '%s' "$p" | tr '[:lower:]' '[:upper:]')"
  grep -q "^\.TH \"\{0,1\}$upper\"\{0,1\} \"\{0,1\}1\"\{0,1\}" "$page" || fail "$page: no section 1 title for $p: $(head -n 5 "$page")"
  grep -qF "Usage: $p" <("$SRC/dist/host/$p" --help) || fail "$p --help has no usage line"
  grep -qF "EC_PORTS" "$page" || [ "$p" = ecsim ] || fail "$page does not carry the --help text (no EC_PORTS)"
done

# The package, into a clean Debian root: dpkg installs it with nothing
# forced (its dependencies are the root's own), and the programs run there.
cpack --config "$TREE/CPackConfig.cmake" -B "$PWD/pkg" > cpack.log 2>&1 || fail "cpack failed: $(cat cpack.log)"
deb=(pkg/*.deb)
[ -f "${deb[0]}" ] || fail "cpack made no .deb: $(ls pkg)"
"$SRC/tools/clean_root.sh" ensure
cat > pkg/in_root.sh <<'INNER'
set -eu
if command -v qvx >/dev/null; then echo "the clean root already has qvx"; exit 1; fi
dpkg -i /mnt/*.deb > /mnt/dpkg.log 2>&1 || { cat /mnt/dpkg.log; exit 1; }
for p in qvx TrellicTool TrellicToolUefi ecsim; do
  "$p" --version
  [ -f "/usr/share/man/man1/$p.1" ] || { echo "no manual page of $p"; exit 1; }
done
cd /tmp && ecsim new machine > /dev/null && ecsim show machine | grep '^powered_off=' 
INNER
"$SRC/tools/clean_root.sh" run pkg -- sh /mnt/in_root.sh > root.out 2>&1 || fail "in the clean root: $(cat root.out)"
expected="$(for p in "${PROGRAMS[@]}"; do echo "${VERSION[$p]}"; done; echo powered_off=0)"
[ "$(cat root.out)" = "$expected" ] || fail "in the clean root, expected:
$expected
got:
$(cat root.out)"
echo "PASS: installed under a prefix and from the package into a clean root: ${PROGRAMS[*]}"
