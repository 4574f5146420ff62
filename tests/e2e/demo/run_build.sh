#!/usr/bin/env bash
# ./run build's own lines, with cmake, the package check and the 32-bit
# wine root stood in for: which configuration of how many it builds, where
# its output goes, how long each took; ninja's lines in the log, not on the
# screen; a failed build or configuration shows its error and stops there.
# Usage: run_build.sh RUN_SCRIPT
set -euo pipefail
RUN="$(realpath "$1")"
E2E_NAME=run_build
source "$(dirname "$0")/../lib.sh"

# A clone of the one script in a scratch folder: ./run works in its own
# folder, and removes and refills dist/ there.
mkdir -p clone/tools stubs
cp "$RUN" clone/run
# The setup's 32-bit wine root is found complete (its own tests make it).
printf '#!/bin/sh\n' > clone/tools/wine32_root.sh
chmod +x clone/tools/wine32_root.sh
cat > stubs/dpkg-query <<'SH'
#!/usr/bin/env bash
printf 'install ok installed'
SH
# cmake --preset P: a tree, or the configure error of FAKE_CONFIGURE_FAIL.
# cmake --build build/P: ninja's lines and a program in bin/, or the
# compiler error of FAKE_FAIL.
cat > stubs/cmake <<'SH'
#!/usr/bin/env bash
if [ "$1" = --preset ]; then
  if [ "$2" = "${FAKE_CONFIGURE_FAIL:-}" ]; then
    echo "CMake Error at CMakeLists.txt:3 (project): no compiler for $2" >&2
    exit 1
  fi
  mkdir -p "build/$2"
  echo "-- Configuring done ($2)"
  touch "build/$2/CMakeCache.txt"
  exit 0
fi
preset="${2#build/}"
echo "[1/2] Building CXX object $preset/a.cpp.o"
if [ "$preset" = "${FAKE_FAIL:-}" ]; then
  echo "FAILED: $preset/a.cpp.o"
  echo "a.cpp:7:3: error: 'frobnicate' was not declared in this scope"
  echo "ninja: build stopped: subcommand failed."
  exit 1
fi
echo "[2/2] Linking CXX executable bin/prog_$preset"
mkdir -p "build/$preset/bin"
printf '#!/bin/sh\n' > "build/$preset/bin/prog_$preset"
chmod +x "build/$preset/bin/prog_$preset"
SH
chmod +x stubs/*
export PATH="$WORK/stubs:$PATH"

# build NAME [VAR=VALUE...]: ./run build in the clone, its output in NAME.out
# and NAME.err, its exit status in STATUS.
build() {
  local name="$1"
  shift
  STATUS=0
  (cd clone && env "$@" ./run build > "../$name.out" 2> "../$name.err") || STATUS=$?
}

# The four configurations, in their order, each with its start and its time.
build ok
[ "$STATUS" -eq 0 ] || fail "build exit status $STATUS: $(cat ok.err)"
n=0
for preset in host win32 win64 uefi; do
  n=$((n + 1))
  grep -qx "\[run\] configuration $n of 4: $preset (its output in build/logs/$preset.log)" ok.err ||
    fail "no start line for $preset: $(cat ok.err)"
  grep -qE "^\[run\] configuration $n of 4: $preset built in [0-9]+ s\$" ok.err ||
    fail "no time for $preset: $(cat ok.err)"
  grep -q "^\[2/2\] Linking CXX executable bin/prog_$preset\$" "clone/build/logs/$preset.log" ||
    fail "ninja's lines of $preset not in its log: $(cat "clone/build/logs/$preset.log")"
  grep -q "^-- Configuring done ($preset)\$" "clone/build/logs/$preset.log" ||
    fail "the configuration of $preset not in its log"
done
grep -qE '^\[run\] built 4 configurations in [0-9]+ s; the programs are in dist/$' ok.err ||
  fail "no total: $(cat ok.err)"
order="$(grep -o 'configuration [0-9] of 4: [a-z0-9]*' ok.err | cut -d' ' -f2,5 | tr '\n' ' ')"
[ "$order" = "1 host 1 host 2 win32 2 win32 3 win64 3 win64 4 uefi 4 uefi " ] ||
  fail "the configurations' lines out of order: $(cat ok.err)"
if grep -q 'Building CXX\|Linking CXX\|Configuring done' ok.out ok.err; then
  fail "ninja's lines on the screen: $(cat ok.out ok.err)"
fi
[ -x clone/dist/host/prog_host ] && [ -x clone/dist/windows-x64/prog_win64 ] ||
  fail "not published: $(find clone/dist)"

# A second build over the same trees configures nothing and logs anew.
build again
[ "$STATUS" -eq 0 ] || fail "second build exit status $STATUS: $(cat again.err)"
if grep -q 'Configuring done' clone/build/logs/host.log; then
  fail "the second build's log holds the first one's lines"
fi

# A compiler error: the configuration that failed, the error itself, the
# log's name, and nothing built after it.
rm -rf clone/build
build compile FAKE_FAIL=win64
[ "$STATUS" -ne 0 ] || fail "a failed build exited 0"
grep -qE '^\[run\] configuration 3 of 4: win64 FAILED after [0-9]+ s:$' compile.err ||
  fail "no failure line: $(cat compile.err)"
grep -qx "a.cpp:7:3: error: 'frobnicate' was not declared in this scope" compile.err ||
  fail "the error is not shown: $(cat compile.err)"
grep -qx 'FAILED: win64/a.cpp.o' compile.err || fail "the failed step is not shown"
grep -qx '\[run\] the whole output of the win64 build: build/logs/win64.log' compile.err ||
  fail "the log is not named: $(cat compile.err)"
if grep -q 'configuration 4 of 4\|built 4 configurations' compile.err; then
  fail "went on after the failure: $(cat compile.err)"
fi
if grep -q '^\[1/2\]' compile.err; then
  fail "the lines before the error shown too: $(cat compile.err)"
fi

# A configuration that fails: its cmake error shows.
rm -rf clone/build
build configure FAKE_CONFIGURE_FAIL=uefi
[ "$STATUS" -ne 0 ] || fail "a failed configuration exited 0"
grep -qE '^\[run\] configuration 4 of 4: uefi FAILED after [0-9]+ s:$' configure.err ||
  fail "no failure line: $(cat configure.err)"
grep -qx 'CMake Error at CMakeLists.txt:3 (project): no compiler for uefi' configure.err ||
  fail "the configure error is not shown: $(cat configure.err)"
echo ok
