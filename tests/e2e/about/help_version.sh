#!/usr/bin/env bash
# --help, -h and --version of the three host programs and ecsim: each exits
# 0 and names the version and commit of this build, with EC_PORTS at a
# simulated machine (which sees no access and is not saved), with a server
# address nobody listens on, with a value that does not parse, and unset.
# Usage: help_version.sh VERSION EC_VERSION_H ECSIM QVX TRELLICTOOL TRELLICTOOLUEFI
set -euo pipefail
VERSION="$1"
COMMIT="$(sed -n 's/^#define EC_PROJECT_COMMIT "\(.*\)"$/\1/p' "$2")"
ECSIM="$(realpath "$3")"
declare -A PROGRAM=([qvx]="$(realpath "$4")" [TrellicTool]="$(realpath "$5")"
                    [TrellicToolUefi]="$(realpath "$6")")
E2E_NAME=about
. "$(dirname "$0")/../lib.sh"
[ -n "$COMMIT" ] || fail "no EC_PROJECT_COMMIT in $2"

"$ECSIM" new machine > /dev/null

# answers WHAT EXPECTED_FIRST_LINE COMMAND...: exit status 0, nothing on
# stderr, the version line first; the output stays in out.txt.
answers() {
  local what="$1" line="$2"
  shift 2
  local status=0
  timeout 20 "$@" < /dev/null > out.txt 2> err.txt || status=$?
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $(head -c 600 out.txt) $(cat err.txt)"
  [ ! -s err.txt ] || fail "$what: wrote to stderr: $(cat err.txt)"
  [ "$(head -n 1 out.txt)" = "$line" ] || fail "$what: first line \"$(head -n 1 out.txt)\", expected \"$line\""
}

# A help names the usage, EC_PORTS (host programs), the exit statuses and
# the manual; a version is the one line.
check_text() {
  local what="$1" name="$2" arg="$3" ports="$4"
  if [ "$arg" = --version ]; then
    [ "$(wc -l < out.txt)" -eq 1 ] || fail "$what: more than the version line: $(cat out.txt)"
    return
  fi
  grep -q "^Usage: $name" out.txt || fail "$what: no usage line for $name: $(cat out.txt)"
  grep -q "Exit status" out.txt || fail "$what: no exit statuses"
  grep -qF "docs/usage.md" out.txt || fail "$what: does not say where docs/usage.md is"
  if [ "$ports" = yes ]; then grep -q "^EC_PORTS" out.txt || fail "$what: EC_PORTS not named"; fi
}

for name in qvx TrellicTool TrellicToolUefi; do
  line="$name $VERSION (commit $COMMIT)"
  for arg in --help -h --version; do
    rm -rf m
    cp -r machine m
    answers "$name $arg (sim)" "$line" env EC_PORTS=sim:m "${PROGRAM[$name]}" "$arg"
    check_text "$name $arg" "$name" "$arg" yes
    cp out.txt expected.txt
    expect_show m accesses=0
    diff -r machine m > /dev/null || fail "$name $arg: the machine was saved: $(diff -r machine m | head -5)"
    # Whatever EC_PORTS says, the answer is the same.
    for ports in "unix:$WORK/nobody.sock" "no-such-backend" ""; do
      answers "$name $arg (EC_PORTS=$ports)" "$line" env EC_PORTS="$ports" "${PROGRAM[$name]}" "$arg"
      cmp -s out.txt expected.txt || fail "$name $arg: other output with EC_PORTS=$ports"
    done
    answers "$name $arg (EC_PORTS unset)" "$line" env -u EC_PORTS "${PROGRAM[$name]}" "$arg"
    cmp -s out.txt expected.txt || fail "$name $arg: other output with EC_PORTS unset"
  done
  # -h is --help.
  env -u EC_PORTS "${PROGRAM[$name]}" --help > help.txt
  env -u EC_PORTS "${PROGRAM[$name]}" -h | cmp -s - help.txt || fail "$name: -h is not --help"
  echo "ok: $name --help, -h, --version"
done

# An answer that could not be written is not a success.
if [ -w /dev/full ]; then
  for name in qvx TrellicTool TrellicToolUefi; do
    status=0
    env -u EC_PORTS "${PROGRAM[$name]}" --help > /dev/full 2> err.txt || status=$?
    [ "$status" -eq 74 ] || fail "$name --help > /dev/full: exit status $status, expected 74"
    grep -q "^$name: cannot write to standard output" err.txt || fail "$name --help > /dev/full: $(cat err.txt)"
  done
fi

# TrellicTool answers before its single-instance lock and its settings:
# here there is no TrellicConfig.ini, and the lock is held.
exec 9> "$XDG_RUNTIME_DIR/TrellicTool-MyUniqueMutex-$(id -u).lock"
flock -n 9 || fail "could not hold the TrellicTool lock"
answers "TrellicTool --version (lock held)" "TrellicTool $VERSION (commit $COMMIT)" \
  env -u EC_PORTS "${PROGRAM[TrellicTool]}" --version
exec 9>&-

# ecsim: --help, -h and help are one text, --version its first line.
line="ecsim $VERSION (commit $COMMIT)"
answers "ecsim --version" "$line" "$ECSIM" --version
[ "$(wc -l < out.txt)" -eq 1 ] || fail "ecsim --version: more than the version line: $(cat out.txt)"
answers "ecsim --help" "$line" env EC_PORTS=sim:machine "$ECSIM" --help
check_text "ecsim --help" ecsim --help no
grep -q -- "--version" out.txt || fail "ecsim --help does not list --version"
cp out.txt expected.txt
for args in "-h" "help"; do
  answers "ecsim $args" "$line" "$ECSIM" $args
  cmp -s out.txt expected.txt || fail "ecsim $args: not the text of ecsim --help"
done
expect_show machine accesses=0
# help COMMAND is COMMAND --help; an unknown one is bad input.
"$ECSIM" show --help > expected.txt
"$ECSIM" help show > out.txt || fail "ecsim help show: exit status $?"
cmp -s out.txt expected.txt || fail "ecsim help show: not the text of ecsim show --help"
grep -q "^Usage: ecsim show" out.txt || fail "ecsim help show: no usage line: $(cat out.txt)"
status=0
"$ECSIM" help frobnicate > out.txt 2> err.txt || status=$?
[ "$status" -eq 2 ] && grep -q frobnicate err.txt || fail "ecsim help frobnicate: status $status: $(cat err.txt)"
echo "ok: ecsim --help, -h, help, help COMMAND, --version"
