#!/bin/sh
# The library exports exactly the documented functions and variable, and the
# public header declares each of them.
set -eu
lib=$1
expected=$2
header=$3

actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
# Defined global symbols of the dynamic table, without version nodes and
# without the markers AddressSanitizer adds for each exported variable.
nm -D --defined-only "$lib" | awk '$2 ~ /^[A-Z]$/ && $2 != "A" { sub(/@.*/, "", $3); print $3 }' \
  | grep -v '^__odr_asan[.]' | sort -u >"$actual"

status=0
if ! diff -u "$expected" "$actual"; then
  echo "exported symbols differ from $expected (- expected, + exported)" >&2
  status=1
fi
while read -r name; do
  if ! grep -Eq "\\b$name\\b" "$header"; then
    echo "$name is exported but not declared in $header" >&2
    status=1
  fi
done <"$expected"
exit $status
