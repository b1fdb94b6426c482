# SPDX-License-Identifier: Apache-2.0
# 64-bit big-endian Linux (s390x) with Debian's cross compiler. The s390x
# libraries (OpenSSL, GoogleTest, PAM) come from a sysroot of unpacked Debian
# packages that .ci/provision makes, never from multiarch packages installed
# on the host. Test programs run under qemu user-mode emulation, so ctest and
# the GoogleTest discovery work as on the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

if(NOT PWD_POLICY_S390X_SYSROOT)
  get_filename_component(PWD_POLICY_S390X_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build/sysroot/s390x"
                         ABSOLUTE)
endif()
set(PWD_POLICY_S390X_SYSROOT "${PWD_POLICY_S390X_SYSROOT}" CACHE PATH
    "Unpacked s390x packages (.ci/provision makes them)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PWD_POLICY_S390X_SYSROOT)
if(NOT EXISTS "${PWD_POLICY_S390X_SYSROOT}/.complete")
  message(FATAL_ERROR "no s390x sysroot at ${PWD_POLICY_S390X_SYSROOT}: run .ci/provision first")
endif()
set(_sysroot "${PWD_POLICY_S390X_SYSROOT}")

# The cross C library lives under /usr/s390x-linux-gnu, everything else in the
# sysroot; the host's own directories are never searched.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu "${_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# OpenSSL's configuration headers sit in the multiarch include directory; the
# PAM library's own dependencies are found at link time through rpath-link.
set(CMAKE_C_FLAGS_INIT "-isystem ${_sysroot}/usr/include/s390x-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${_sysroot}/usr/include/s390x-linux-gnu")
set(_rpath_link "-Wl,-rpath-link,${_sysroot}/lib/s390x-linux-gnu:${_sysroot}/usr/lib/s390x-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_rpath_link}")
# The sysroot stands for the target's system directories: programs get no
# RUNPATH into it (the emulator's library path finds its libraries).
list(APPEND CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES ${_sysroot}/usr/lib/s390x-linux-gnu
     ${_sysroot}/lib/s390x-linux-gnu)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_rpath_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_rpath_link}")

# Programs run with the runtime they were linked against: the dynamic loader
# (-L) and the C and C++ libraries from the cross toolchain, OpenSSL and PAM
# from the sysroot (LD_LIBRARY_PATH, set for the emulated program only).
find_program(PWD_POLICY_QEMU_S390X qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PWD_POLICY_QEMU_S390X} -L /usr/s390x-linux-gnu
    -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib:${_sysroot}/usr/lib/s390x-linux-gnu:${_sysroot}/lib/s390x-linux-gnu
    -E PWD_POLICY_EMULATOR=qemu-s390x -E PWD_POLICY_NO_TARGET_PAM_MODULES=1)
# A test that cannot run under user-mode emulation checks PWD_POLICY_EMULATOR
# and skips with its reason (GTEST_SKIP() << "..."). The sysroot holds the PAM
# library but none of the system's modules (pam_deny, pam_permit): tests that
# stack them skip on PWD_POLICY_NO_TARGET_PAM_MODULES.

# pkg-config answers for s390x, not for the host.
set(ENV{PKG_CONFIG_LIBDIR} ${_sysroot}/usr/lib/s390x-linux-gnu/pkgconfig:${_sysroot}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${_sysroot})
