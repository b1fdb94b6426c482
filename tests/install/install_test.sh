#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what lands there, and
# builds and runs a consumer against it twice: through pkg-config and through
# find_package(pwd_policy).
#
# install_test.sh BUILD_DIR CONSUMER_DIR VERSION LIBDIR GENERATOR C_COMPILER
#                 TOOLCHAIN_FILE EMULATOR C_FLAGS EXPECT_TOOL EXPECT_MANUAL
# EMULATOR is a CMake list (empty when native); TOOLCHAIN_FILE may be empty.
set -euo pipefail
build=$1 consumer=$2 version=$3 libdir=$4 generator=$5 cc=$6
toolchain=$7 emulator=$8 cflags=$9 expect_tool=${10} expect_manual=${11}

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
fi
if [[ $expect_manual == ON ]]; then
  [[ -f $prefix/share/man/man1/pwd-policy.1 ]] || fail "no share/man/man1/pwd-policy.1"
fi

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
[[ -z $toolchain ]] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake "${configure[@]}" >"$work/consumer-configure.log" 2>&1 || {
  cat "$work/consumer-configure.log" >&2
  fail "find_package consumer does not configure"
}
grep -q "pwd_policy_DIR:PATH=$lib/cmake/pwd_policy" "$work/consumer-build/CMakeCache.txt" ||
  fail "find_package(pwd_policy) did not take the installed package"
cmake --build "$work/consumer-build" || fail "find_package consumer does not build"
"${run[@]}" "$work/consumer-build/consumer" || fail "find_package consumer failed"
echo "install test: installed into a temporary prefix; both consumers built and ran"
