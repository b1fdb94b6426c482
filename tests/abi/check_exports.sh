#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The library exports exactly the functions and variable of its version
# script, each in the script's one version node, and the public header
# declares each of them.
set -eu
lib=$1
map=$2
header=$3

expected=$(mktemp)
actual=$(mktemp)
unversioned=$(mktemp)
trap 'rm -f "$expected" "$actual" "$unversioned"' EXIT
# The names of the global: section, one "name;" a line.
node=$(sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\) *{.*/\1/p' "$map")
if [ "$(printf '%s\n' "$node" | grep -c .)" -ne 1 ]; then
  echo "$map must hold exactly one version node" >&2
  exit 1
fi
sed -n '/global:/,/local:/p' "$map" | sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p' \
  | sort -u >"$expected"
# Defined global symbols of the dynamic table, without the version node's own
# marker and without the markers AddressSanitizer adds for each exported
# variable.
nm -D --defined-only "$lib" | awk '$2 ~ /^[A-Z]$/ && $2 != "A" { print $3 }' \
  | grep -v '^__odr_asan[.]' >"$unversioned.all"
sed 's/@.*//' "$unversioned.all" | sort -u >"$actual"
grep -v "@@$node\$" "$unversioned.all" >"$unversioned" || true
rm -f "$unversioned.all"

status=0
if ! diff -u "$expected" "$actual"; then
  echo "exported symbols differ from $map (- listed, + exported)" >&2
  status=1
fi
if [ -s "$unversioned" ]; then
  echo "exported outside the version node $node:" >&2
  cat "$unversioned" >&2
  status=1
fi
while read -r name; do
  if ! grep -Eq "\\b$name\\b" "$header"; then
    echo "$name is exported but not declared in $header" >&2
    status=1
  fi
done <"$expected"
exit $status
