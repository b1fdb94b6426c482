#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Install anywhere: a tree configured for the prefix /usr (the packages'
# configuration: the library directory is lib/<multiarch>) in a build
# directory shorter than the installed RUNPATH, then installed with
# cmake --install --prefix into a prefix longer than the build directory and
# into a shorter one. Each time the installed program and module carry the
# '$ORIGIN'-relative RUNPATH, run from another directory and take the
# library of their own prefix; the build tree's RUNPATHs stay free of empty
# entries.
#
# runpath_test.sh SOURCE_DIR GENERATOR C_COMPILER READELF
set -euo pipefail
source_dir=$1 generator=$2 cc=$3 readelf=$4
here=$(cd "$(dirname "$0")" && pwd)
# The build directory is short on purpose, whatever TMPDIR is: /tmp/rpXXXXXX.
work=$(mktemp -d /tmp/rpXXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "runpath test: $*" >&2
  exit 1
}
build=$work/build
cmake -S "$here/runpath" -B "$build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DPWD_POLICY_CMAKE_DIR="$source_dir/cmake" \
  >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  fail "the tree does not configure"
}
cmake --build "$build" >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  fail "the tree does not build"
}
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[[ $libdir == lib/* ]] || fail "the prefix /usr gave the library directory '$libdir', not lib/<multiarch>"
runpath_of() { "$readelf" -d "$1" | sed -n 's/.*Library runpath: \[\(.*\)\]$/\1/p'; }
tool_runpath="\$ORIGIN/$(realpath -m --relative-to=/p/bin "/p/$libdir")"
# The fault this guards against needs a build RUNPATH shorter than the
# installed one: check that this tree has it.
build_runpath=$(runpath_of "$build/rp_tool")
(($(realpath -m "$build" | wc -c) < ${#tool_runpath})) ||
  fail "the build directory $build is not shorter than $tool_runpath: the test shows nothing"
"$here/check_runpaths.sh" "$readelf" "$build" CMakeFiles >"$work/build-runpaths.log" || {
  cat "$work/build-runpaths.log" >&2
  fail "the build tree has a bad RUNPATH: $build_runpath"
}
[[ $("$build/rp_tool") == 42 ]] || fail "the build tree's program does not run"

long=$work/$(printf 'a-prefix-longer-than-the-build-directory-%.0s' 1 2 3)
short=$work/p
((${#long} > ${#build} && ${#short} < ${#build})) || fail "the prefixes are not longer and shorter than $build"
mkdir "$work/elsewhere"
for prefix in "$long" "$short"; do
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "cmake --install --prefix $prefix (${#prefix} characters) failed"
  }
  tool=$prefix/bin/rp_tool module=$prefix/$libdir/security/rp_module.so
  [[ $(runpath_of "$tool") == "$tool_runpath" ]] ||
    fail "$tool has RUNPATH '$(runpath_of "$tool")', expected '$tool_runpath'"
  [[ $(runpath_of "$module") == "\$ORIGIN/.." ]] ||
    fail "$module has RUNPATH '$(runpath_of "$module")', expected '\$ORIGIN/..'"
  "$here/check_runpaths.sh" "$readelf" "$prefix" >"$work/runpaths.log" || {
    cat "$work/runpaths.log" >&2
    fail "a RUNPATH under $prefix leads out of it"
  }
  # The build tree's library goes away for a moment: what runs now can only
  # have found the installed one.
  mv "$build/librp_lib.so.1" "$work/hidden.so.1"
  status=0
  out=$(cd "$work/elsewhere" && env -u LD_LIBRARY_PATH "$tool" 2>&1) || status=1
  loaded=$(cd "$work/elsewhere" && env -u LD_LIBRARY_PATH "$build/rp_loader" "$module" 2>&1) || status=1
  mv "$work/hidden.so.1" "$build/librp_lib.so.1"
  ((status == 0)) && [[ $out == 42 && $loaded == 42 ]] ||
    fail "installed under $prefix: the program said '$out', the module loader '$loaded'"
  rm -rf "$prefix"
  echo "runpath test: --prefix of ${#prefix} characters (build directory ${#build}): $tool_runpath, \$ORIGIN/.."
done
echo "runpath test: a /usr tree in a short build directory installs under longer and shorter prefixes"
