#!/bin/sh
# man_help.sh PROGRAM OPTION: PROGRAM's --help or --version as help2man
# reads them. The help's lines before "Usage:" (the version line, which
# the manual page has from --version) are left out, and the usage's
# further forms ("       qvx /S ...") are marked as help2man's "or:" lines,
# so each form stays a line of the synopsis.
program="$1"
name="$(basename "$program")"
if [ "$2" = --version ]; then
  exec env -u EC_PORTS -u EC_RESULT "$program" --version
fi
env -u EC_PORTS -u EC_RESULT "$program" --help | awk -v name="$name" '
  /^Usage: / { usage = 1 }
  !usage { next }
  usage == 1 && index($0, "       " name) == 1 { sub(/^       /, "  or:  "); print; next }
  usage == 1 && !/^Usage: / { usage = 2 }
  { print }'
