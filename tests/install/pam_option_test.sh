#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# PWD_POLICY_BUILD_PAM without the PAM development files (PAM_INCLUDE_DIR
# pointing at a directory without security/pam_modules.h stands for a machine
# without libpam0g-dev): ON stops the configure step and says what to
# install, AUTO configures without the module and says so, OFF is silent.
#
# pam_option_test.sh SOURCE_DIR GENERATOR
set -euo pipefail
source_dir=$1 generator=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/pwd-policy-pam-option.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/no-pam"
fail() {
  echo "pam option test: $*" >&2
  exit 1
}
# configure SETTING: configures a tree of its own; output in $work/SETTING.log
configure() {
  cmake -S "$source_dir" -B "$work/build-$1" -G "$generator" -DPWD_POLICY_BUILD_PAM="$1" \
    -DPWD_POLICY_BUILD_TESTS=OFF -DPAM_INCLUDE_DIR="$work/no-pam" >"$work/$1.log" 2>&1
}

! configure ON || fail "PWD_POLICY_BUILD_PAM=ON configured without the PAM headers"
grep -q 'install libpam0g-dev' "$work/ON.log" || {
  cat "$work/ON.log" >&2
  fail "PWD_POLICY_BUILD_PAM=ON failed without naming libpam0g-dev"
}
configure AUTO || { cat "$work/AUTO.log" >&2; fail "PWD_POLICY_BUILD_PAM=AUTO did not configure"; }
grep -q 'CMake Warning' "$work/AUTO.log" && grep -q 'install libpam0g-dev' "$work/AUTO.log" ||
  fail "PWD_POLICY_BUILD_PAM=AUTO left the module out without a warning"
! grep -q pam_pwd_policy "$work/build-AUTO/build.ninja" "$work/build-AUTO/Makefile" 2>/dev/null ||
  fail "PWD_POLICY_BUILD_PAM=AUTO still has the module's target"
configure OFF || { cat "$work/OFF.log" >&2; fail "PWD_POLICY_BUILD_PAM=OFF did not configure"; }
! grep -q 'libpam0g-dev' "$work/OFF.log" || fail "PWD_POLICY_BUILD_PAM=OFF warned about the PAM files"
! configure maybe || fail "PWD_POLICY_BUILD_PAM=maybe was taken"
echo "pam option test: ON refuses, AUTO warns and leaves the module out, OFF is silent"
