#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The boot unit as configured for this tree: systemd-analyze security
# (offline) rates it at or below MAX, PrivateTmp is off (the settings live in
# the real /tmp), the one writable path is the settings root, and it runs
# after systemd-tmpfiles-setup and before systemd-user-sessions.
#
# unit_security_test.sh SYSTEMD_ANALYZE UNIT MAX
set -euo pipefail
analyze=$1 unit=$2 max=$3
fail() {
  echo "unit security test: $*" >&2
  exit 1
}
[[ -f $unit ]] || fail "no unit $unit"
out=$("$analyze" security --offline=yes "$unit" 2>&1) || true
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$out")
[[ -n $exposure ]] || fail "systemd-analyze security gave no exposure level: $out"
awk -v e="$exposure" -v m="$max" 'BEGIN { exit !(e <= m) }' || {
  grep '✗' <<<"$out" >&2 || true
  fail "exposure $exposure, above $max"
}
value_of() { sed -n "s/^$1=//p" "$unit"; }
[[ $(value_of PrivateTmp) != yes && $(value_of PrivateTmp) != true ]] || fail "PrivateTmp is on"
[[ $(value_of ReadWritePaths) == /tmp/libpub ]] || fail "ReadWritePaths is '$(value_of ReadWritePaths)', not /tmp/libpub"
[[ $(value_of ProtectSystem) == strict ]] || fail "ProtectSystem is not strict"
grep -qE '^After=.*\bsystemd-tmpfiles-setup\.service\b' "$unit" || fail "not After=systemd-tmpfiles-setup.service"
grep -qE '^Before=.*\bsystemd-user-sessions\.service\b' "$unit" || fail "not Before=systemd-user-sessions.service"
echo "unit security test: $(basename "$unit") exposure $exposure (at most $max), PrivateTmp off, writes only /tmp/libpub"
