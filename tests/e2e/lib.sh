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
# text [--head] KEY [ARG...]: the line the programs print for KEY in
# tests/texts/expected.json, the one spelling of every expected text, with
# ARG put in and the line ends at either side trimmed (--head: the part
# before the slot's first conversion, the start of all its lines). A failed
# look-up ends the whole script, not only the $(...) it ran in: an empty
# pattern would match everything.
E2E_TEXTS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../texts" && pwd)/expected_texts.py"
text() {
  local out=""
  if ! out="$(python3 "$E2E_TEXTS" "$@")" || [ -z "$out" ]; then
    echo "FAIL: no expected text for $*" >&2
    kill -TERM $$
    exit 1
  fi
  printf '%s' "$out"
}
# The single-instance lock lives in XDG_RUNTIME_DIR: one per test run.
export XDG_RUNTIME_DIR="$WORK"
cd "$WORK"

# trim NAME...: strips the leading and trailing blanks of each named
# variable (table cells), in the shell itself: the tables have hundreds of
# cells, and a process each costs seconds.
trim() {
  local name value
  for name in "$@"; do
    value="${!name}"
    value="${value#"${value%%[! ]*}"}"
    value="${value%"${value##*[! ]}"}"
    printf -v "$name" '%s' "$value"
  done
}

# random_image FILE SIZE SEED
random_image() {
  python3 -c 'import random, sys; r = random.Random(int(sys.argv[2])); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(int(sys.argv[1]))))' "$2" "$3" > "$1"
}

# filled FILE SIZE BYTE: SIZE copies of BYTE (a number, as 0x5A)
filled() {
  python3 -c 'import sys; sys.stdout.buffer.write(bytes([int(sys.argv[2], 0)]) * int(sys.argv[1]))' "$2" "$3" > "$1"
}

# flipped FROM TO OFFSET MASK: a copy of FROM with the byte at OFFSET xor MASK
flipped() {
  python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[int(sys.argv[3], 0)] ^= int(sys.argv[4], 0); open(sys.argv[2], "wb").write(b)' "$@"
}

# start_server LOG ARGS...: starts `ecsim serve ARGS...` (its output in
# LOG.out and LOG.err) and waits until it listens.
start_server() {
  local log="$1"
  shift
  "$ECSIM" serve "$@" > "$log.out" 2> "$log.err" &
  SERVER=$!
  for _ in $(seq 1 200); do
    grep -q '^listening on ' "$log.out" 2>/dev/null && break
    kill -0 "$SERVER" 2>/dev/null || fail "server ended early: $(cat "$log.err")"
    sleep 0.05
  done
  grep -q '^listening on ' "$log.out" || fail "server not listening: $(cat "$log.out" "$log.err")"
}

# serve DIR SOCKET [ARGS...]: starts `ecsim serve --once` (with any further
# serve arguments) on a unix socket and waits until it listens.
serve() {
  start_server "$2" "$1" --listen "unix:$2" --once "${@:3}"
  grep -q "^listening on unix:$2\$" "$2.out" || fail "server not listening on $2: $(cat "$2.out" "$2.err")"
}

# served_end LOG [WHEN]: waits for the server to save and end (by default
# after its one client), then checks its exit status.
served_end() {
  local when="${2:-after its one client}"
  for _ in $(seq 1 400); do kill -0 "$SERVER" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$SERVER" 2>/dev/null && fail "server still running $when"
  wait "$SERVER" || fail "server exit status $?: $(cat "$1.err")"
  SERVER=""
}

# bad_files: the inputs no tool may take for an image: an empty file, a
# folder and a fifo.
bad_files() {
  : > empty.bin
  mkdir dir
  mkfifo fifo
}

# refused STREAMS MACHINE WHAT EXPECTED LINE COMMAND...: runs COMMAND on a
# copy of MACHINE in m (EC_PORTS=sim:m, no input); its exit status must be
# EXPECTED, LINE must be shown (STREAMS: "out" on stdout, "both" on stdout
# or stderr) and the flash unchanged. The output stays in out.txt, err.txt.
refused() {
  local streams="$1" machine="$2" what="$3" expected="$4" line="$5"
  shift 5
  rm -rf m
  cp -r "$machine" m
  local status=0
  EC_PORTS=sim:m timeout 60 "$@" < /dev/null > out.txt 2> err.txt || status=$?
  [ "$status" -eq "$expected" ] ||
    fail "$what: exit status $status, expected $expected: $(tail -c 1500 out.txt) $(cat err.txt)"
  local shown=(out.txt)
  [ "$streams" = out ] || shown+=(err.txt)
  grep -qF -- "$line" "${shown[@]}" || fail "$what: no \"$line\": $(tail -c 1500 out.txt) $(cat err.txt)"
  cmp -s m/flash.bin "$machine/flash.bin" || fail "$what: the flash changed"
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
