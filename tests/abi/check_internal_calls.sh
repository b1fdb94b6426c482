#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The library calls none of its own exported functions through the dynamic
# symbol table (a procedure linkage slot), where a host's function of the same
# name would take the call. printk_syslog_ext is the one meant to be taken
# over. Further names given after the library are let through as well, each
# with the reason beside it in tests/CMakeLists.txt.
# Exit 77 (skipped) on a target whose calls leave no slot relocation to
# read (MIPS resolves them through its GOT without one).
set -eu
lib=$1
shift
allowed="printk_syslog_ext $*"

exports=$(mktemp)
slots=$(mktemp)
trap 'rm -f "$exports" "$slots"' EXIT
nm -D --defined-only "$lib" | awk '$2 ~ /^[TW]$/ { print $3 }' | sed 's/@.*//' | sort -u >"$exports"
readelf -rW "$lib" | awk '$3 ~ /JUMP_SLOT$/ { print $5 }' | sed 's/@.*//' | sort -u >"$slots"
if ! readelf -rW "$lib" | grep -q 'JUMP_SLOT'; then
  echo "no slot relocations on this target: nothing to check"
  exit 77
fi
status=0
for name in $(comm -12 "$exports" "$slots"); do
  case " $allowed " in
    *" $name "*) echo "allowed: $name" ;;
    *)
      echo "the library calls its exported $name through the symbol table;" \
           "call the internal function behind it" >&2
      status=1
      ;;
  esac
done
exit $status
