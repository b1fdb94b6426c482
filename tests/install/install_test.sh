#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a temporary prefix, checks what lands there, runs
# the installed tool and loads the installed PAM module from there (each must
# take the library of its own prefix, whatever the current directory holds),
# checks every RUNPATH in the prefix, and builds and runs a consumer against
# it twice: through pkg-config and through find_package(pwd_policy).
#
# install_test.sh BUILD_DIR CONSUMER_DIR VERSION LIBDIR GENERATOR C_COMPILER
#                 TOOLCHAIN_FILE EMULATOR C_FLAGS EXPECT_TOOL EXPECT_MANUAL
#                 EXPECT_PAM READELF
# EMULATOR is a CMake list (empty when native); TOOLCHAIN_FILE may be empty.
set -euo pipefail
build=$1 consumer=$2 version=$3 libdir=$4 generator=$5 cc=$6
toolchain=$7 emulator=$8 cflags=$9 expect_tool=${10} expect_manual=${11}
expect_pam=${12} readelf=${13}
here=$(cd "$(dirname "$0")" && pwd)

IFS=';' read -r -a run <<<"$emulator"
work=$(mktemp -d "${TMPDIR:-/tmp}/pwd-policy-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

# The library with its SONAME links, the header, the package files.
lib=$prefix/$libdir
major=${version%%.*}
[[ -f $lib/libpwd_policy.so.$version && ! -L $lib/libpwd_policy.so.$version ]] ||
  fail "no libpwd_policy.so.$version in $lib"
[[ $(readlink "$lib/libpwd_policy.so.$major") == libpwd_policy.so.$version ]] ||
  fail "libpwd_policy.so.$major does not link to libpwd_policy.so.$version"
[[ $(readlink "$lib/libpwd_policy.so") == libpwd_policy.so.$major ]] ||
  fail "libpwd_policy.so does not link to libpwd_policy.so.$major"
readelf -d "$lib/libpwd_policy.so.$version" | grep -q "Library soname: \[libpwd_policy.so.$major\]" ||
  fail "the installed library's SONAME is not libpwd_policy.so.$major"
cmp -s "$prefix/include/pwd_policy.h" "$(dirname "$0")/../../include/pwd_policy.h" ||
  fail "include/pwd_policy.h missing or not the project's header"
[[ -f $lib/libpwd_policy_blocklist.so.$version &&
  $(readlink "$lib/libpwd_policy_blocklist.so.$major") == libpwd_policy_blocklist.so.$version &&
  $(readlink "$lib/libpwd_policy_blocklist.so") == libpwd_policy_blocklist.so.$major ]] ||
  fail "libpwd_policy_blocklist.so.$version or its links missing in $lib"
cmp -s "$prefix/include/pwd_policy_blocklist.h" "$(dirname "$0")/../../include/pwd_policy_blocklist.h" ||
  fail "include/pwd_policy_blocklist.h missing or not the project's header"
for file in pkgconfig/pwd_policy.pc cmake/pwd_policy/pwd_policyConfig.cmake \
  cmake/pwd_policy/pwd_policyConfigVersion.cmake cmake/pwd_policy/pwd_policy-targets.cmake \
  pkgconfig/pwd_policy_blocklist.pc cmake/pwd_policy/pwd_policy-blocklist-targets.cmake; do
  [[ -f $lib/$file ]] || fail "no $libdir/$file"
done
if [[ $expect_tool == ON ]]; then
  [[ -x $prefix/bin/pwd-policy ]] || fail "no bin/pwd-policy"
  grep -qx 'd /tmp/libpub/pwd_policy 0755 root root -' "$prefix/lib/tmpfiles.d/pwd-policy.conf" 2>/dev/null ||
    fail "no lib/tmpfiles.d/pwd-policy.conf making /tmp/libpub/pwd_policy for root"
fi
if [[ $expect_manual == ON ]]; then
  gzip -t "$prefix/share/man/man1/pwd-policy.1.gz" 2>/dev/null ||
    fail "no share/man/man1/pwd-policy.1.gz (gzip-compressed)"
fi
module=$(find "$prefix" -name pam_pwd_policy.so -type f)
if [[ $expect_pam == ON ]]; then
  [[ -n $module ]] || fail "no pam_pwd_policy.so"
  gzip -t "$prefix/share/man/man8/pam_pwd_policy.8.gz" 2>/dev/null ||
    fail "no share/man/man8/pam_pwd_policy.8.gz (gzip-compressed)"
  [[ -f $prefix/share/pam-configs/pwd-policy ]] || fail "no share/pam-configs/pwd-policy"
fi

# Every RUNPATH stays inside the prefix; the tool's and the module's lead to
# the library directory, relative to their own place.
"$here/check_runpaths.sh" "$readelf" "$prefix" >"$work/runpaths.log" || {
  cat "$work/runpaths.log" >&2
  fail "a RUNPATH in the installed tree is empty or leads out of it"
}
runpath_of() { "$readelf" -d "$1" | sed -n 's/.*Library runpath: \[\(.*\)\]$/\1/p'; }
expect_runpath() { # FILE: its RUNPATH is $ORIGIN and the way to the library directory
  local file=$1 relative
  relative=$(realpath -m --relative-to="$(dirname "$file")" "$lib")
  [[ $(runpath_of "$file") == "\$ORIGIN/$relative" ]] ||
    fail "${file#"$prefix"/} has RUNPATH '$(runpath_of "$file")', expected '\$ORIGIN/$relative'"
}

# The current directory holds a broken libpwd_policy.so.1 and libcrypto.so.3:
# a program that looked there would fail to start.
decoys=$work/decoys
mkdir -p "$decoys"
echo "not a library" >"$decoys/libpwd_policy.so.1"
echo "not a library" >"$decoys/libcrypto.so.3"
unset LD_LIBRARY_PATH
if [[ $expect_tool == ON ]]; then
  expect_runpath "$prefix/bin/pwd-policy"
  out=$(cd "$decoys" && "${run[@]}" "$prefix/bin/pwd-policy" --version 2>&1) ||
    fail "the installed tool does not start from another directory: $out"
  [[ $out == *"$version"* ]] || fail "the installed tool's --version does not name $version: $out"
fi
if [[ -n $module ]]; then
  expect_runpath "$module"
  read -r -a loader_flags <<<"$cflags"
  "$cc" -std=c99 -Wall -Wextra -Werror "${loader_flags[@]}" "$here/load_module.c" -o "$work/load_module" -ldl ||
    fail "the module loader does not build"
  loaded=$(cd "$decoys" && "${run[@]}" "$work/load_module" "$module" 2>&1) ||
    fail "the installed module does not load: $loaded"
  [[ $(realpath "$loaded") == $(realpath "$lib/libpwd_policy.so.1") ]] ||
    fail "the installed module loaded $loaded, not the library of its prefix"
fi

# The account store library for other login front ends: its static library
# and every header it includes of its own.
[[ -f $lib/libpwd_policy_store.a ]] || fail "no $libdir/libpwd_policy_store.a"
for header in "$(dirname "$0")"/../../store/include/pwd_policy_store/*.h; do
  cmp -s "$prefix/include/pwd_policy_store/${header##*/}" "$header" ||
    fail "include/pwd_policy_store/${header##*/} missing or not the project's header"
done

# Only the installed pwd_policy.pc is visible; it names the install prefix.
export PKG_CONFIG_LIBDIR=$lib/pkgconfig PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR
[[ $(pkg-config --modversion pwd_policy) == "$version" ]] || fail "pkg-config --modversion is not $version"
[[ $(pkg-config --variable=prefix pwd_policy) == "$prefix" ]] || fail "pwd_policy.pc names another prefix"

# The consumer programs run with their own settings directory.
export TMPDIR=$work
read -r -a flags <<<"$cflags"
read -r -a pc_cflags <<<"$(pkg-config --cflags pwd_policy pwd_policy_blocklist)"
read -r -a pc_libs <<<"$(pkg-config --libs pwd_policy pwd_policy_blocklist)"
"$cc" -std=c99 -Wall -Wextra -Werror "${flags[@]}" "${pc_cflags[@]}" "$consumer/consumer.c" \
  -o "$work/consumer-pkg-config" "${pc_libs[@]}" -Wl,-rpath,"$lib" || fail "pkg-config consumer does not build"
"${run[@]}" "$work/consumer-pkg-config" || fail "pkg-config consumer failed"

configure=(-S "$consumer" -B "$work/consumer-build" -G "$generator" -DCMAKE_C_COMPILER="$cc"
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$cflags")
# A cross toolchain searches only its own roots: the prefix becomes one more.
[[ -z $toolchain ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix")
cmake "${configure[@]}" >"$work/consumer-configure.log" 2>&1 || {
  cat "$work/consumer-configure.log" >&2
  fail "find_package consumer does not configure"
}
grep -q "pwd_policy_DIR:PATH=$lib/cmake/pwd_policy" "$work/consumer-build/CMakeCache.txt" ||
  fail "find_package(pwd_policy) did not take the installed package"
cmake --build "$work/consumer-build" || fail "find_package consumer does not build"
"${run[@]}" "$work/consumer-build/consumer" || fail "find_package consumer failed"
echo "install test: installed into a temporary prefix; the tool ran and the module loaded with" \
  "the prefix's library, every RUNPATH stays inside it; both consumers built and ran"
