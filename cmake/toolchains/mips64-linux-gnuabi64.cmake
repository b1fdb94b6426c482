# SPDX-License-Identifier: Apache-2.0
# The device: 64-bit big-endian MIPS Linux (n64 ABI) with Debian's cross
# compiler. Debian packages no OpenSSL, PAM or GoogleTest for this
# architecture: .ci/mips64-deps builds them (OpenSSL and PAM from Debian's
# source packages) into a directory laid out as a root file system,
# PWD_POLICY_TARGET_ROOT (usr/include, usr/lib), where the build finds the
# target's headers and libraries beside the cross C library's. Test programs
# run under qemu user-mode emulation, so ctest and the GoogleTest discovery
# work as on the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(CMAKE_LIBRARY_ARCHITECTURE mips64-linux-gnuabi64)

set(CMAKE_C_COMPILER mips64-linux-gnuabi64-gcc)
set(CMAKE_CXX_COMPILER mips64-linux-gnuabi64-g++)

set(PWD_POLICY_TARGET_ROOT "" CACHE PATH
    "The target's libraries built by .ci/mips64-deps (a directory with usr/include and usr/lib)")
# try_compile projects read this file again and need the same answer.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PWD_POLICY_TARGET_ROOT)

set(_cross_sysroot /usr/mips64-linux-gnuabi64)
set(CMAKE_FIND_ROOT_PATH ${_cross_sysroot})
set(_target_library_path ${_cross_sysroot}/lib)
# pkg-config answers for the target, not for the host.
set(ENV{PKG_CONFIG_LIBDIR} ${_cross_sysroot}/lib/pkgconfig)
if(PWD_POLICY_TARGET_ROOT)
  if(NOT EXISTS ${PWD_POLICY_TARGET_ROOT}/usr/lib)
    message(FATAL_ERROR "PWD_POLICY_TARGET_ROOT: no ${PWD_POLICY_TARGET_ROOT}/usr/lib; "
                        ".ci/mips64-deps builds the target's libraries there")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${PWD_POLICY_TARGET_ROOT})
  string(APPEND _target_library_path ":${PWD_POLICY_TARGET_ROOT}/usr/lib")
  set(ENV{PKG_CONFIG_LIBDIR} ${PWD_POLICY_TARGET_ROOT}/usr/lib/pkgconfig)
  # The target root stands for the device's system directories: the linker
  # finds what its libraries need there (rpath-link), and programs get no
  # RUNPATH into it (the emulator's library path finds its libraries).
  set(_rpath_link "-Wl,-rpath-link,${PWD_POLICY_TARGET_ROOT}/usr/lib")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${_rpath_link}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_rpath_link}")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_rpath_link}")
  list(APPEND CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES ${PWD_POLICY_TARGET_ROOT}/usr/lib)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Package files are looked for under the roots first, then where a caller
# points (an install prefix of the project's own, as the install test's
# consumer does).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs run with the cross sysroot's dynamic loader (-L) and find the C and
# C++ libraries there and OpenSSL and PAM in the target root (LD_LIBRARY_PATH,
# set for the emulated program only; a host program that a test starts passes
# over these foreign libraries). The tool's end-to-end tests start the tool
# through this same command line.
find_program(PWD_POLICY_QEMU_MIPS64 qemu-mips64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PWD_POLICY_QEMU_MIPS64} -L ${_cross_sysroot}
    -E LD_LIBRARY_PATH=${_target_library_path} -E PWD_POLICY_EMULATOR=qemu-mips64)
# A test that cannot run under user-mode emulation checks PWD_POLICY_EMULATOR
# and skips with its reason (GTEST_SKIP() << "...").
