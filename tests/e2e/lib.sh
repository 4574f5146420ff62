# Shared by the end-to-end scripts: a scratch directory (the current one
# from here on), a machine served by `ecsim serve` on a unix socket, and
# failure reporting. The caller sets ECSIM (and E2E_NAME, the scratch
# directory's prefix) before sourcing.
WORK="$(mktemp -d "${TMPDIR:-/tmp}/${E2E_NAME:-e2e}.XXXXXX")"
SERVER=""
cleanup() {
  if [ -n "$SERVER" ]; then kill "$SERVER" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The single-instance lock lives in XDG_RUNTIME_DIR: one per test run.
export XDG_RUNTIME_DIR="$WORK"
cd "$WORK"

# trim TEXT: TEXT without leading and trailing blanks (table cells).
trim() { sed -e 's/^ *//' -e 's/ *$//' <<< "$1"; }

# random_image FILE SIZE SEED
random_image() {
  python3 -c 'import random, sys; r = random.Random(int(sys.argv[2])); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(int(sys.argv[1]))))' "$2" "$3" > "$1"
}

# serve DIR SOCKET [ARGS...]: starts `ecsim serve --once` (with any further
# serve arguments) and waits until it listens.
serve() {
  "$ECSIM" serve "$1" --listen "unix:$2" --once "${@:3}" > "$2.out" 2> "$2.err" &
  SERVER=$!
  for _ in $(seq 1 200); do
    grep -q '^listening on ' "$2.out" 2>/dev/null && break
    kill -0 "$SERVER" 2>/dev/null || fail "server ended early: $(cat "$2.err")"
    sleep 0.05
  done
  grep -q "^listening on unix:$2\$" "$2.out" || fail "server not listening: $(cat "$2.out" "$2.err")"
}

# served_end SOCKET: waits for the one-client server to save and end.
served_end() {
  for _ in $(seq 1 400); do kill -0 "$SERVER" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$SERVER" 2>/dev/null && fail "server still running after its one client"
  wait "$SERVER" || fail "server exit status $?: $(cat "$1.err")"
  SERVER=""
}

# expect_show DIR KEY=VALUE...
expect_show() {
  local dir="$1"
  shift
  "$ECSIM" show "$dir" > "$dir.show"
  for pair in "$@"; do
    grep -qx -- "$pair" "$dir.show" || fail "expected $pair: $(cat "$dir.show")"
  done
}
