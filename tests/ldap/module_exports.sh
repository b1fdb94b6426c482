#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The check module exports check_password and init_module, the two names
# slapd looks up, and no other symbol (ldap/exports.map).
set -eu
module=$1
exported=$(nm -D --defined-only "$module" | awk '$2 ~ /^[TDBVWRiu]$/ { print $3 }' | sort | tr '\n' ' ')
if [ "$exported" != "check_password init_module " ]; then
  echo "$module exports: $exported(expected: check_password init_module)" >&2
  exit 1
fi
echo "$module exports check_password and init_module only"
