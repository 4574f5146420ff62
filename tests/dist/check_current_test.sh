#!/usr/bin/env bash
# The stale-program check on a tree of its own: one program built from a
# source and a header, published to dist/ the way ./run does. The check
# must pass on a fresh build and fail, naming the file, when a header or a
# build file is newer than the program or dist/ holds another file.
set -euo pipefail
check="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/check-current.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
mkdir -p src/build
cat > src/CMakeLists.txt <<'CM'
cmake_minimum_required(VERSION 3.20)
project(t CXX)
file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/*.cpp")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
add_executable(prog ${sources})
CM
echo 'inline int answer() { return 42; }' > src/answer.h
printf '#include "answer.h"\nint main() { return answer() == 42 ? 0 : 1; }\n' > src/main.cpp
printf 'CONFIGS=(\n  "one    one"\n)\n' > src/run
build() { cmake --build src/build/one > /dev/null; mkdir -p src/dist/one; cp -f src/build/one/bin/prog src/dist/one/; }
cmake -G Ninja -S src -B src/build/one > /dev/null
build
# expect_check MODE STATUS [TEXT]
expect_check() {
  local status=0
  python3 "$check" "$1" "$work/src" "$work/src/build/one" > out.txt 2>&1 || status=$?
  [ "$status" -eq "$2" ] || fail "$1 check exited $status, expected $2: $(cat out.txt)"
  [ -z "${3:-}" ] || grep -qF "$3" out.txt || fail "$1 check did not say '$3': $(cat out.txt)"
}
expect_check dist 0
sleep 0.01; touch src/answer.h
expect_check tree 1 "bin/prog is older than $work/src/answer.h"
expect_check dist 1 "answer.h"
build
expect_check dist 0
sleep 0.01; touch src/CMakeLists.txt
expect_check tree 1 "build files are older than"
build
expect_check dist 0
echo junk >> src/dist/one/prog
expect_check tree 0
expect_check dist 1 "dist/one/prog is not the file build/one/bin/prog holds"
rm src/dist/one/prog
expect_check dist 1 "dist/one/prog is missing"
build
# A program an earlier build left under a name the build no longer makes.
cp src/build/one/bin/prog src/build/one/bin/renamed_prog
sleep 0.01; touch src/answer.h
build
expect_check tree 0
echo "the stale-program check passes and fails as it should"
