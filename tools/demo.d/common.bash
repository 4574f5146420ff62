# Shared by the demo's pieces (sourced, not a piece itself: the demo runs
# only the *.sh files). Every line a piece prints is one of three kinds:
#   $ COMMAND   the command that runs next, as a user would type it
#   # NOTE      the demo's own explanation
#   anything else: the programs' own output, as they print it
set -euo pipefail
export PATH="$DIST/host:$DIST/test:$PATH"  # the commands run as they are shown

say() {
  local line
  for line in "$@"; do printf '# %s\n' "$line"; done
}

# rows: copies its input line by line, the last line ended too.
rows() {
  local line
  while IFS= read -r line || [ -n "$line" ]; do printf '%s\n' "$line"; done
}

# shown TEXT EXPECTED COMMAND...: prints "$ TEXT" and runs COMMAND with no
# input. Its output goes through a pipe, never a terminal: the programs then
# write each line on a row of its own instead of moving the cursor about the
# screen (qvx clears it and draws at fixed rows) or overwriting a progress
# line. A last line without a line end (TrellicTool's before a power-off)
# gets one, so that the demo's next line starts a row of its own. The exit
# status must be one of EXPECTED (comma-separated); it is left in STATUS,
# and anything else stops the demo.
shown() {
  local text="$1" expected="$2"
  shift 2
  printf '$ %s\n' "$text"
  STATUS=0
  "$@" 2>&1 < /dev/null | rows || STATUS=$?
  case ",$expected," in
    *",$STATUS,"*) ;;
    *)
      echo "demo: \"$text\" exited with $STATUS, expected $expected" >&2
      exit 1
      ;;
  esac
}

# step EXPECTED [VAR=VALUE...] COMMAND...: a command, shown as it is typed.
step() {
  local expected="$1"
  shift
  shown "$*" "$expected" env "$@"
}

# step_sh EXPECTED TEXT: a shell line (a pipe, a redirection), shown and run
# as written.
step_sh() {
  shown "$2" "$1" bash -c "$2"
}

# random_image FILE SIZE SEED: the same test image on every run.
random_image() {
  python3 -c 'import random, sys; r = random.Random(int(sys.argv[2])); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(int(sys.argv[1]))))' "$2" "$3" > "$1"
}
