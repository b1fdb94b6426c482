# 64-bit big-endian Linux (s390x) with Debian's cross compiler and the s390x
# multiarch packages (libssl-dev:s390x, libgtest-dev:s390x). Test programs run
# under qemu user-mode emulation, so ctest and the GoogleTest discovery work as
# on the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

# The cross C library lives under /usr/s390x-linux-gnu; the multiarch packages
# put their headers and libraries under /usr/include/s390x-linux-gnu and
# /usr/lib/s390x-linux-gnu, found through CMAKE_LIBRARY_ARCHITECTURE.
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs run with the runtime they were linked against: the dynamic loader
# (-L), the C and C++ libraries (LD_LIBRARY_PATH, set for the emulated program
# only) come from the cross sysroot, the rest (OpenSSL) from
# /usr/lib/s390x-linux-gnu, where qemu falls back to the host's paths. Without
# LD_LIBRARY_PATH the cross loader would pick up the multiarch libc6:s390x
# that libssl3:s390x pulls in, and a loader and C library of two different
# builds abort at start-up.
find_program(PWD_POLICY_QEMU_S390X qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PWD_POLICY_QEMU_S390X} -L /usr/s390x-linux-gnu
    -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib -E PWD_POLICY_EMULATOR=qemu-s390x)
# A test that cannot run under user-mode emulation checks PWD_POLICY_EMULATOR
# and skips with its reason (GTEST_SKIP() << "...").

# pkg-config answers for s390x, not for the host.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/s390x-linux-gnu/pkgconfig:/usr/share/pkgconfig)
