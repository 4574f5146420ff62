#!/usr/bin/env bash
# check_misuse.sh COMPILER ROOT FILE: FILE compiles as it stands, and each
# MISUSE case fails with the diagnostic given for it below.
set -u
compiler="$1" root="$2" file="$3"
compile() {
  "$compiler" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I "$root" "$@" "$file" 2>&1
}
failed=0
if ! out="$(compile)"; then
  echo "FAIL: the proper uses do not compile:"; echo "$out"; failed=1
fi
#     case  what the compiler must say
cases=(1 "nodiscard"
       2 "nodiscard"
       3 "cannot convert|conversion from"
       4 "conversion from|could not convert"
       5 "no match for|invalid operands")
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  n="${cases[i]}" want="${cases[i + 1]}"
  if out="$(compile -DMISUSE="$n")"; then
    echo "FAIL: misuse $n compiles"; failed=1
  elif ! grep -Eq "$want" <<<"$out"; then
    echo "FAIL: misuse $n fails for another reason than \"$want\":"; echo "$out"; failed=1
  fi
done
exit "$failed"
